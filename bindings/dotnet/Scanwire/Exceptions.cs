using System;

namespace Scanwire
{
    /// <summary>A call into the native library failed; <see cref="Call"/> names it.</summary>
    public class ScanwireException : Exception
    {
        private const string LogHint =
            "SCANWIRE_LOG=error in the environment makes the library print its reason on stderr";

        /// <summary>The failed call with its arguments, e.g. <c>OpenDevice(0xf5ca, 0x5c01)</c>.</summary>
        public string Call { get; private set; }

        /// <summary>Says that <paramref name="call"/> failed, and why it may have.</summary>
        public ScanwireException(string call, string why)
            : base(string.Format("{0} failed: {1} ({2})", call, why, LogHint))
        {
            Call = call;
        }
    }

    /// <summary>The native library (scanwire.dll, libscanwire.so.0; for the scanners opened by
    /// <see cref="Scanner.OpenIds(ushort, ushort)"/>, <see cref="Scanner.OpenPath(string)"/> and
    /// <see cref="Scanner.List"/>: scanwire-scanners.dll, libscanwire-scanners.so.0) could not be loaded, or
    /// the file loaded under its name is not it; the message names the file and every
    /// place looked in.</summary>
    public class LibraryNotFoundException : DllNotFoundException
    {
        internal LibraryNotFoundException(Exception runtimes)
            : base(NativeLibraryLocator.WhereItLooked(runtimes), runtimes)
        {
        }

        internal LibraryNotFoundException(NativeLibraryLocator library, Exception runtimes)
            : base(library.WhereItLookedFor(runtimes), runtimes)
        {
        }
    }
}
