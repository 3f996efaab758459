using System;
using System.Runtime.InteropServices;

namespace Scanwire
{
    /// <summary>The seven exports of scanwire.h.</summary>
    internal static class Native
    {
        // scanwire.dll on Windows, which the managed assembly's own name
        // (Scanwire.Net.dll) cannot shadow; Scanwire.Net.dll.config maps it to
        // libscanwire.so.0 for Mono, NativeLibraryLocator for .NET on Linux.
        internal const string Library = "scanwire";

        internal const byte MessageComplete = 0;  // SCANWIRE_MESSAGE_COMPLETE

        // int (SCANWIRE_CALL*)(const char* data, int length, unsigned char status):
        // the header's SCANWIRE_CALL is cdecl, and on 32-bit Windows the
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
    }
}
