using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Scanwire
{
    /// <summary>Finds a native library before the first call and loads it by
    /// its full path, so that every DllImport of its name (<see cref="Native.Library"/>,
    /// <see cref="ScannersNative.Library"/>) then binds to the module already loaded.</summary>
    /// <remarks>
    /// .NET Framework reads no runtimes/ folder: the package's build targets copy
    /// scanwire.dll into x86\ and x64\ beside the program, and only the process
    /// knows which of the two it can load. On Linux the package's file sits in
    /// runtimes/RID/native, where neither Mono nor .NET looks by itself when the
    /// program runs from its build folder.
    /// </remarks>
    internal sealed class NativeLibraryLocator
    {
        internal static readonly bool OnWindows = Path.DirectorySeparatorChar == '\\';

        /// <summary>The seven exports' library, scanwire.dll or libscanwire.so.0.</summary>
        internal static readonly NativeLibraryLocator Exports =
            new NativeLibraryLocator(Native.Library, "scanwire.dll", "libscanwire.so.0", "OpenDevice");

        /// <summary>The scanner API's library, scanwire-scanners.dll or libscanwire-scanners.so.0.</summary>
        internal static readonly NativeLibraryLocator Scanners = new NativeLibraryLocator(
            ScannersNative.Library, "scanwire-scanners.dll", "libscanwire-scanners.so.0", "sws_list");

        private static readonly object Gate = new object();
        private static bool resolverSet;

        private readonly string importName;
        // A function only this library has: a file of its name that lacks it is something else.
        private readonly string probe;
        private bool located;
        private string loadedFrom;
        private readonly List<string> looked = new List<string>();

        internal readonly string FileName;

        private NativeLibraryLocator(string importName, string windowsName, string posixName, string probe)
        {
            this.importName = importName;
            this.probe = probe;
            FileName = OnWindows ? windowsName : posixName;
        }

        /// <summary>The seven exports' library, located.</summary>
        internal static void Locate()
        {
            Exports.LocateOnce();
        }

        /// <summary>The seven exports' library could not be loaded: where it looked.</summary>
        internal static string WhereItLooked(Exception runtimes)
        {
            return Exports.WhereItLookedFor(runtimes);
        }

        /// <summary>win-x64, win-x86, linux-x64...: the package's name for this process's platform.</summary>
        internal static string RuntimeIdentifier
        {
            get
            {
                if (OnWindows)
                    return Environment.Is64BitProcess ? "win-x64" : "win-x86";
                string machine = null;
                try
                {
                    machine = File.ReadAllText("/proc/sys/kernel/arch").Trim();
                }
                catch (Exception)
                {
                    // Not Linux's /proc: the process's width is all there is to go by.
                }
                switch (machine)
                {
                    case "x86_64": return Environment.Is64BitProcess ? "linux-x64" : "linux-x86";
                    case "aarch64": return Environment.Is64BitProcess ? "linux-arm64" : "linux-arm";
                    case null: return Environment.Is64BitProcess ? "linux-x64" : "linux-x86";
                    default: return "linux-" + machine;
                }
            }
        }

        /// <summary>Loads the library from the first place that has a loadable one;
        /// once per process. Finding none is no error yet: the runtime's own search
        /// (.NET's deps.json, Mono's dllmap) may still succeed.</summary>
        internal void LocateOnce()
        {
            lock (Gate)
            {
                if (located)
                    return;
                located = true;
                foreach (var folder in Folders())
                {
                    var path = Path.Combine(folder, FileName);
                    string failure;
                    if (!File.Exists(path))
                        failure = "not there";
                    else if (TryLoad(path, probe, out failure))
                    {
                        loadedFrom = path;
                        break;
                    }
                    looked.Add(string.Format("{0} ({1})", folder, failure));
                }
                UseLoadedFileOnDotNet();
            }
        }

        /// <summary>The message of the error that says the library could not be loaded:
        /// the file, every place looked in and what was wrong there, and what to do.</summary>
        internal string WhereItLookedFor(Exception runtimes)
        {
            var places = new List<string>(looked);
            if (OnWindows)
            {
                places.Add("the system's search: the program's folder, the Windows system folders and PATH");
                return string.Format(
                    "{0} could not be loaded into this {1}-bit process ({2}). Looked in: {3}. The package's build " +
                    "targets copy it into x86\\ and x64\\ beside the program of a .NET Framework project; otherwise put " +
                    "the {1}-bit {0} (the package's runtimes\\{4}\\native, or build/windows/bin in a build tree) " +
                    "there or beside the program.",
                    FileName, Environment.Is64BitProcess ? 64 : 32, runtimes.Message, string.Join("; ", places.ToArray()),
                    RuntimeIdentifier);
            }
            var path = Environment.GetEnvironmentVariable("LD_LIBRARY_PATH");
            places.Add(string.Format("LD_LIBRARY_PATH ({0})", string.IsNullOrEmpty(path) ? "unset" : path));
            places.Add("the system's library folders");
            return string.Format(
                "{0} could not be loaded ({1}). Looked in: {2}. Install libscanwire0, put {0} beside Scanwire.Net.dll " +
                "or in runtimes/{3}/native there, or set LD_LIBRARY_PATH to the folder that holds it " +
                "(build/default/scanwire in a build tree).",
                FileName, runtimes.Message, string.Join("; ", places.ToArray()), RuntimeIdentifier);
        }

        // The places the package's layouts put the file, this assembly's folder
        // before the program's (they differ under a test runner or a plug-in host).
        private static IEnumerable<string> Folders()
        {
            var bases = new List<string>();
            var assembly = typeof(NativeLibraryLocator).Assembly.Location;
            if (!string.IsNullOrEmpty(assembly))
                bases.Add(Path.GetDirectoryName(assembly));
            var program = AppDomain.CurrentDomain.BaseDirectory;
            if (!string.IsNullOrEmpty(program))
                bases.Add(program.TrimEnd(Path.DirectorySeparatorChar));
            var folders = new List<string>();
            var native = Path.Combine(Path.Combine("runtimes", RuntimeIdentifier), "native");
            foreach (var folder in bases)
            {
                if (OnWindows)
                    folders.Add(Path.Combine(folder, Environment.Is64BitProcess ? "x64" : "x86"));
                folders.Add(folder);
                folders.Add(Path.Combine(folder, native));
            }
            var distinct = new List<string>();
            foreach (var folder in folders)
                if (!distinct.Exists(f => string.Equals(f, folder, OnWindows ? StringComparison.OrdinalIgnoreCase : StringComparison.Ordinal)))
                    distinct.Add(folder);
            return distinct;
        }

        // Loaded and holding OpenDevice: a file of that name that is something
        // else (a managed assembly, say) must not be the one DllImport binds to.
        private static bool TryLoad(string path, string probe, out string failure)
        {
            return OnWindows ? Windows.TryLoad(path, probe, out failure) : Posix.TryLoad(path, probe, out failure);
        }

        private static class Windows
        {
            private const uint LoadWithAlteredSearchPath = 0x8;  // its own folder first for what it needs

            [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true, ExactSpelling = true)]
            private static extern IntPtr LoadLibraryExW(string path, IntPtr file, uint flags);

            [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true, BestFitMapping = false)]
            private static extern IntPtr GetProcAddress(IntPtr module, string name);

            [DllImport("kernel32.dll", ExactSpelling = true)]
            private static extern bool FreeLibrary(IntPtr module);

            internal static bool TryLoad(string path, string probe, out string failure)
            {
                var module = LoadLibraryExW(path, IntPtr.Zero, LoadWithAlteredSearchPath);
                if (module == IntPtr.Zero)
                {
                    var error = Marshal.GetLastWin32Error();
                    failure = error == 193
                        ? string.Format("not a {0}-bit DLL", Environment.Is64BitProcess ? 64 : 32)
                        : error == 126 ? "a DLL it needs is missing" : "Windows error " + error;
                    return false;
                }
                if (GetProcAddress(module, probe) == IntPtr.Zero)
                {
                    FreeLibrary(module);
                    failure = "no " + probe + " in it: not Scanwire's native library";
                    return false;
                }
                failure = null;
                return true;
            }
        }

        private static class Posix
        {
            private const int Now = 2;  // RTLD_NOW: a missing symbol fails here, not at a call

            [DllImport("libdl.so.2", EntryPoint = "dlopen")]
            private static extern IntPtr DlOpen(string path, int flags);

            [DllImport("libdl.so.2", EntryPoint = "dlsym")]
            private static extern IntPtr DlSym(IntPtr handle, string name);

            [DllImport("libdl.so.2", EntryPoint = "dlclose")]
            private static extern int DlClose(IntPtr handle);

            [DllImport("libdl.so.2", EntryPoint = "dlerror")]
            private static extern IntPtr DlError();

            internal static bool TryLoad(string path, string probe, out string failure)
            {
                IntPtr handle;
                try
                {
                    handle = DlOpen(path, Now);
                }
                catch (Exception e)  // no libdl.so.2: a system this search does not know
                {
                    failure = e.Message;
                    return false;
                }
                if (handle == IntPtr.Zero)
                {
                    failure = Marshal.PtrToStringAnsi(DlError()) ?? "dlopen failed";
                    return false;
                }
                if (DlSym(handle, probe) == IntPtr.Zero)
                {
                    DlClose(handle);
                    failure = "no " + probe + " in it: not Scanwire's native library";
                    return false;
                }
                // Kept open: a later dlopen of the soname, Mono's, finds it loaded.
                failure = null;
                return true;
            }
        }

        // .NET (Core) would look for libscanwire.so (the development link) or
        // scanwire.dll by its own rules, and ignores Mono's dllmap: a resolver,
        // where the runtime has NativeLibrary, sends each name to the file found
        // here or else to the soname. Reflection, because the assembly is built
        // against .NET Framework, which has none. One resolver per assembly.
        private static MethodInfo tryLoadLibrary;

        private static void UseLoadedFileOnDotNet()
        {
            if (resolverSet)
                return;
            resolverSet = true;
            try
            {
                var nativeLibrary = Type.GetType("System.Runtime.InteropServices.NativeLibrary");
                var resolverType = Type.GetType("System.Runtime.InteropServices.DllImportResolver");
                if (nativeLibrary == null || resolverType == null)
                    return;  // Mono or .NET Framework
                tryLoadLibrary = nativeLibrary.GetMethod("TryLoad", new[] {
                    typeof(string), typeof(Assembly), typeof(DllImportSearchPath?), typeof(IntPtr).MakeByRefType() });
                var resolve = typeof(NativeLibraryLocator).GetMethod("Resolve", BindingFlags.NonPublic | BindingFlags.Static);
                var setResolver = nativeLibrary.GetMethod("SetDllImportResolver", new[] { typeof(Assembly), resolverType });
                if (tryLoadLibrary != null && setResolver != null)
                    setResolver.Invoke(null, new object[] { typeof(Native).Assembly, Delegate.CreateDelegate(resolverType, resolve) });
            }
            catch (Exception)
            {
                // The runtime's own search remains, and its failure is reported.
            }
        }

        private static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? searchPath)
        {
            var library = name == Exports.importName ? Exports : name == Scanners.importName ? Scanners : null;
            if (library == null)
                return IntPtr.Zero;
            string file;
            lock (Gate)
                file = library.loadedFrom ?? library.FileName;
            var arguments = new object[] { file, assembly, searchPath, IntPtr.Zero };
            return (bool)tryLoadLibrary.Invoke(null, arguments) ? (IntPtr)arguments[3] : IntPtr.Zero;
        }
    }
}
