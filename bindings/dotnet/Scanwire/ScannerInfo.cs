namespace Scanwire
{
    /// <summary>What the library reads a listed scanner as.</summary>
    public enum ScannerProtocol
    {
        /// <summary>A virtual scanner that did not answer in time: one serves one host at
        /// a time, so one that is open (in this process too) is listed so.</summary>
        Unknown = 0,

        /// <summary>This kit's scanners: scan data, commands, the serial number.</summary>
        Kit = 1,

        /// <summary>A standard HID point-of-sale scanner (usage page 0x8C): scans with their
        /// <see cref="Message.Symbology"/>; no commands, no serial number.</summary>
        HidPointOfSale = 2,

        /// <summary>A keyboard, read as a scanner in keyboard mode: codes ended by Enter; no
        /// commands. Every keyboard this user may see is listed so (on Linux).</summary>
        Keyboard = 3,
    }

    /// <summary>One attached scanner, as <see cref="Scanner.List"/> gives it.</summary>
    public sealed class ScannerInfo
    {
        /// <summary>What <see cref="Scanner.OpenPath(string)"/> takes.</summary>
        public string Path { get; private set; }

        /// <summary>The USB vendor ID.</summary>
        public ushort VendorId { get; private set; }

        /// <summary>The USB product ID.</summary>
        public ushort ProductId { get; private set; }

        /// <summary>What the library reads it as.</summary>
        public ScannerProtocol Protocol { get; private set; }

        /// <summary>The manufacturer's name, "" where the system gives none.</summary>
        public string Manufacturer { get; private set; }

        /// <summary>The product's name, "" where the system gives none.</summary>
        public string Product { get; private set; }

        /// <summary>The USB (or HID) serial string, "" where the system gives none; not the
        /// kit's serial number, which <see cref="Scanner.SerialNumber"/> asks the scanner for.</summary>
        public string SerialString { get; private set; }

        /// <summary>False when this user may not open it (on Linux a udev rule grants access).</summary>
        public bool MayOpen { get; private set; }

        /// <summary>True for a virtual scanner of this user.</summary>
        public bool IsVirtual { get; private set; }

        internal ScannerInfo(string path, ushort vendorId, ushort productId, ScannerProtocol protocol,
            string manufacturer, string product, string serialString, bool mayOpen, bool isVirtual)
        {
            Path = path;
            VendorId = vendorId;
            ProductId = productId;
            Protocol = protocol;
            Manufacturer = manufacturer;
            Product = product;
            SerialString = serialString;
            MayOpen = mayOpen;
            IsVirtual = isVirtual;
        }

        /// <summary>"f5ca:5c01 Kit /dev/hidraw3#vid_f5ca&amp;pid_5c01".</summary>
        public override string ToString()
        {
            return string.Format("{0:x4}:{1:x4} {2} {3}", VendorId, ProductId, Protocol, Path);
        }
    }
}
