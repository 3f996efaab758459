using System;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Scanwire
{
    /// <summary>The seven exports of scanwire.h.</summary>
    internal static class Native
    {
        // scanwire.dll on Windows; Scanwire.dll.config maps it to
        // libscanwire.so.0 for Mono, the resolver below for .NET on Linux.
        internal const string Library = "scanwire";
        internal const string Soname = "libscanwire.so.0";

        internal static readonly bool OnWindows = Path.DirectorySeparatorChar == '\\';

        internal const byte MessageComplete = 0;  // SCANWIRE_MESSAGE_COMPLETE

        // int (*)(const char* data, int length, unsigned char status). Cdecl:
        // the header declares no convention, and on 32-bit Windows the
        // default for delegates would be stdcall.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate int ReceiveCallback(IntPtr data, int length, byte status);

        // C's bool is one byte; P/Invoke would read four without I1.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool OpenDevice(int vid, int pid);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool CloseDevice();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int SetCallback(ReceiveCallback fn);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool SetReceiveTimeOut(int ms);

        // unsigned long: 8 bytes on 64-bit Linux, 4 on Windows. UIntPtr has
        // the right size everywhere but 64-bit Windows, where the argument
        // goes in a register whose low half the library reads.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool WriteUsb(byte[] data, UIntPtr len);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool GetDeviceSn([Out] byte[] sn, out int snLen);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        [return: MarshalAs(UnmanagedType.I1)]
        internal static extern bool ConnectStaus();

        // .NET (Core) on Linux would look for libscanwire.so, the development
        // link, and ignores Mono's dllmap: a resolver, where the runtime has
        // NativeLibrary, sends it to the soname. Reflection, because the
        // assembly is built against .NET Framework, which has none.
        internal static void ResolveSonameOnDotNet()
        {
            if (OnWindows)
                return;
            try
            {
                var nativeLibrary = Type.GetType("System.Runtime.InteropServices.NativeLibrary");
                var resolverType = Type.GetType("System.Runtime.InteropServices.DllImportResolver");
                if (nativeLibrary == null || resolverType == null)
                    return;  // Mono or .NET Framework
                tryLoad = nativeLibrary.GetMethod("TryLoad", new[] {
                    typeof(string), typeof(Assembly), typeof(DllImportSearchPath?), typeof(IntPtr).MakeByRefType() });
                var resolve = typeof(Native).GetMethod("Resolve", BindingFlags.NonPublic | BindingFlags.Static);
                var setResolver = nativeLibrary.GetMethod("SetDllImportResolver", new[] { typeof(Assembly), resolverType });
                if (tryLoad != null && setResolver != null)
                    setResolver.Invoke(null, new object[] { typeof(Native).Assembly, Delegate.CreateDelegate(resolverType, resolve) });
            }
            catch (Exception)
            {
                // The runtime's own search remains, and its failure is reported.
            }
        }

        private static MethodInfo tryLoad;

        private static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (name != Library)
                return IntPtr.Zero;
            var arguments = new object[] { Soname, assembly, searchPath, IntPtr.Zero };
            return (bool)tryLoad.Invoke(null, arguments) ? (IntPtr)arguments[3] : IntPtr.Zero;
        }

        // Where the runtime looked, for the exception that says it found nothing.
        internal static string WhereItLooked()
        {
            var beside = Path.GetDirectoryName(typeof(Native).Assembly.Location);
            if (OnWindows)
                return string.Format(
                    "scanwire.dll could not be loaded into this {0}-bit process (looked beside the program in {1}, beside " +
                    "Scanwire.dll in {2}, in the Windows system directories and in PATH): put the {0}-bit scanwire.dll " +
                    "(the package's runtimes/win-x{3}/native, or build/windows/bin in a build tree) beside the program",
                    IntPtr.Size * 8, AppDomain.CurrentDomain.BaseDirectory, beside, IntPtr.Size == 8 ? "64" : "86");
            var path = Environment.GetEnvironmentVariable("LD_LIBRARY_PATH");
            return string.Format(
                "{0} could not be loaded (looked beside Scanwire.dll in {1}, in LD_LIBRARY_PATH ({2}) and in the " +
                "system's library directories): install libscanwire0, put {0} beside Scanwire.dll, or set " +
                "LD_LIBRARY_PATH to the directory that holds it (build/default/scanwire in a build tree)",
                Soname, beside, string.IsNullOrEmpty(path) ? "unset" : path);
        }
    }
}
