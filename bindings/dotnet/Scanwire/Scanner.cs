using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Threading;

namespace Scanwire
{
    /// <summary>The scanner with these vendor and product IDs, open until disposed.</summary>
    /// <remarks>
    /// One Scanner may be open per process: the library drives one device.
    /// The library's thread only copies each message and queues it. A message
    /// goes to the <see cref="MessageReceived"/> handlers when there are any as
    /// it arrives, raised one at a time on a thread of the scanner's own
    /// (scanwire-events); otherwise it waits for <see cref="Messages"/> or
    /// <see cref="Receive"/>. Every member may be called from any thread.
    /// </remarks>
    public sealed class Scanner : IDisposable
    {
        /// <summary>The shortest <see cref="ReceiveTimeOut"/>, in ms.</summary>
        public const int MinReceiveTimeOut = 50;

        /// <summary>The longest <see cref="ReceiveTimeOut"/>, in ms.</summary>
        public const int MaxReceiveTimeOut = 5000;

        /// <summary>The <see cref="ReceiveTimeOut"/> the library loads with, in ms.</summary>
        public const int DefaultReceiveTimeOut = 100;

        /// <summary>The length of <see cref="SerialNumber"/>, in bytes.</summary>
        public const int SerialNumberLength = 16;

        /// <summary>The longest <see cref="Message.Data"/>, in bytes.</summary>
        public const int MaxMessageLength = 4095;

        private const string WhyOpen =
            "no HID interface with these IDs is present, this user may not open it " +
            "(a hidraw node needs the udev rule 70-scanwire.rules with its IDs), a host " +
            "already has it open, or its reports are longer than 64 bytes; " +
            "`scanwire list` shows which";

        // The exports take no locks of their own. Also guards openScanner.
        private static readonly object Calls = new object();

        // The open scanner, and through it its callback delegate, stays
        // reachable for as long as the library may call it.
        private static Scanner openScanner;

        // The library's own setting, which outlives a close.
        private static volatile int receiveTimeOut = DefaultReceiveTimeOut;

        private readonly Native.ReceiveCallback callback;
        private readonly BlockingCollection<Message> inbox = new BlockingCollection<Message>();
        private readonly BlockingCollection<Message> forHandlers = new BlockingCollection<Message>();
        private readonly Thread handlerThread;
        private volatile bool open;

        static Scanner()
        {
            Native.ResolveSonameOnDotNet();
            // The library's thread must not call into a runtime that is shutting down.
            AppDomain.CurrentDomain.ProcessExit += CloseAtExit;
            AppDomain.CurrentDomain.DomainUnload += CloseAtExit;
        }

        private Scanner(ushort vendorId, ushort productId)
        {
            VendorId = vendorId;
            ProductId = productId;
            callback = OnMessage;
            handlerThread = new Thread(RaiseMessageReceived) { Name = "scanwire-events", IsBackground = true };
        }

        /// <summary>Finds the scanner by vendor and product ID and opens it; takes at least
        /// about 100 ms, as the library discards what the scanner had queued.</summary>
        /// <exception cref="ScanwireException">No such scanner could be opened, or a Scanner is already open.</exception>
        /// <exception cref="LibraryNotFoundException">The native library could not be loaded.</exception>
        public static Scanner Open(ushort vendorId, ushort productId)
        {
            lock (Calls)
            {
                if (openScanner != null)
                    throw new ScanwireException("OpenDevice",
                        openScanner + " is still open; the library drives one scanner per process");
                var scanner = new Scanner(vendorId, productId);
                bool opened;
                try
                {
                    opened = Native.OpenDevice(vendorId, productId);
                }
                catch (DllNotFoundException e)
                {
                    throw new LibraryNotFoundException(e);
                }
                catch (BadImageFormatException e)  // .NET Framework, for a DLL of the other bitness
                {
                    throw new LibraryNotFoundException(e);
                }
                if (!opened)
                    throw new ScanwireException(scanner.Describe("OpenDevice"), WhyOpen);
                Native.SetCallback(scanner.callback);  // opening forgets the last one
                scanner.open = true;
                openScanner = scanner;
                scanner.handlerThread.Start();
                return scanner;
            }
        }

        /// <summary>The vendor ID it was opened with.</summary>
        public ushort VendorId { get; private set; }

        /// <summary>The product ID it was opened with.</summary>
        public ushort ProductId { get; private set; }

        /// <summary>Raised for each message while at least one handler is subscribed, on the
        /// scanner's own thread, one message at a time and in order. An exception a handler
        /// lets out ends the process, as on any thread.</summary>
        public event EventHandler<MessageReceivedEventArgs> MessageReceived;

        /// <summary>The next message, or null when <paramref name="timeout"/> passes
        /// (null: waits for ever) or the scanner is closed and no message is left.</summary>
        /// <exception cref="OperationCanceledException"><paramref name="cancellation"/> was cancelled.</exception>
        public Message Receive(TimeSpan? timeout = null, CancellationToken cancellation = default(CancellationToken))
        {
            return Take(Milliseconds(timeout), cancellation);
        }

        /// <summary>Each message as it comes; ends when no message came for
        /// <paramref name="timeout"/> (null: never), or when the scanner is closed,
        /// from any thread, and the messages before are taken.</summary>
        /// <exception cref="OperationCanceledException"><paramref name="cancellation"/> was cancelled.</exception>
        public IEnumerable<Message> Messages(TimeSpan? timeout = null, CancellationToken cancellation = default(CancellationToken))
        {
            return Iterate(Milliseconds(timeout), cancellation);  // the time-out is checked now, not at the first step
        }

        private IEnumerable<Message> Iterate(int milliseconds, CancellationToken cancellation)
        {
            Message message;
            while ((message = Take(milliseconds, cancellation)) != null)
                yield return message;
        }

        private Message Take(int milliseconds, CancellationToken cancellation)
        {
            Message message;
            return inbox.TryTake(out message, milliseconds, cancellation) ? message : null;
        }

        /// <summary>The scanner's 16-byte serial number; waits up to about 600 ms for it.</summary>
        /// <exception cref="ScanwireException">The scanner gave no valid answer.</exception>
        public byte[] SerialNumber()
        {
            var sn = new byte[SerialNumberLength];
            int length;
            bool answered;
            lock (Calls)
            {
                ThrowIfClosed();
                answered = Native.GetDeviceSn(sn, out length);
            }
            if (!answered || length != sn.Length)
                throw new ScanwireException("GetDeviceSn",
                    "the scanner gave no valid answer within about 600 ms " +
                    "(unplugged, busy with another request, or it does not answer serial-number requests)");
            return sn;
        }

        /// <summary>True when the scanner answers a serial-number request within 500 ms (a
        /// point-of-sale scanner, which has none: while it is attached); false once it is closed.</summary>
        public bool IsConnected
        {
            get
            {
                lock (Calls)
                {
                    return open && Native.ConnectStaus();
                }
            }
        }

        /// <summary>Sends <paramref name="data"/> to the scanner as one command.</summary>
        /// <exception cref="ScanwireException">A report was not taken; those before it stay sent.</exception>
        public void Write(byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            bool sent;
            lock (Calls)
            {
                ThrowIfClosed();
                // Nothing to send; and an empty array may be passed as NULL, which the library refuses.
                sent = data.Length == 0 || Native.WriteUsb(data, new UIntPtr((uint)data.Length));
            }
            if (!sent)
                throw new ScanwireException(string.Format("WriteUsb({0} bytes)", data.Length),
                    "a report was not taken within 100 ms (unplugged, or the scanner stalls), " +
                    "or the device's output reports have no room for data, or it is a point-of-sale scanner, " +
                    "which takes no commands; the reports before it stay sent");
        }

        /// <summary>How long, in ms, a message of several reports may wait for its next one
        /// before it is delivered incomplete: 50..5000, 100 until set. The library keeps it
        /// across scanners.</summary>
        public int ReceiveTimeOut
        {
            get { return receiveTimeOut; }
            set
            {
                if (value < MinReceiveTimeOut || value > MaxReceiveTimeOut)
                    throw new ArgumentOutOfRangeException("value", value,
                        string.Format("ReceiveTimeOut must be {0}..{1} ms", MinReceiveTimeOut, MaxReceiveTimeOut));
                lock (Calls)
                {
                    ThrowIfClosed();
                    if (!Native.SetReceiveTimeOut(value))
                        throw new ScanwireException(string.Format("SetReceiveTimeOut({0})", value), "the library refused the value");
                    receiveTimeOut = value;
                }
            }
        }

        /// <summary>Closes the scanner: no message comes after, waiting <see cref="Messages"/>
        /// loops end once they have taken what came before, and the handler that runs, and
        /// those of the messages before, finish first (unless called from a handler).
        /// Any thread may call it, more than once.</summary>
        public void Dispose()
        {
            Close(true);
        }

        /// <summary>Scanner(0xf5ca, 0x5c01).</summary>
        public override string ToString()
        {
            return Describe("Scanner");
        }

        private string Describe(string name)
        {
            return string.Format("{0}(0x{1:x4}, 0x{2:x4})", name, VendorId, ProductId);
        }

        private void Close(bool waitForHandlers)
        {
            lock (Calls)
            {
                if (!open)
                    return;
                // Refused only on the library's own thread, where nothing of ours
                // calls it; no callback runs after it returns.
                Native.CloseDevice();
                open = false;
                openScanner = null;
            }
            forHandlers.CompleteAdding();
            if (waitForHandlers && Thread.CurrentThread != handlerThread)
                handlerThread.Join();
        }

        private static void CloseAtExit(object sender, EventArgs e)
        {
            var scanner = openScanner;
            if (scanner != null)
                scanner.Close(false);  // a handler may be what the exit waits for
        }

        private void ThrowIfClosed()
        {
            if (!open)
                throw new ObjectDisposedException(ToString(), "The scanner is closed.");
        }

        private static int Milliseconds(TimeSpan? timeout)
        {
            if (timeout == null)
                return Timeout.Infinite;
            var milliseconds = (long)timeout.Value.TotalMilliseconds;
            if (milliseconds < Timeout.Infinite || milliseconds > int.MaxValue)
                throw new ArgumentOutOfRangeException("timeout", timeout, "A time-out is 0 or more, at most int.MaxValue ms.");
            return (int)milliseconds;
        }

        // On the library's dispatcher thread: copy, queue, return.
        private int OnMessage(IntPtr data, int length, byte status)
        {
            try
            {
                var bytes = new byte[length];
                Marshal.Copy(data, bytes, 0, length);  // data is valid only during this call
                var message = new Message(bytes, status == Native.MessageComplete);
                // Unbounded: adding never blocks the library's thread.
                (MessageReceived != null ? forHandlers : inbox).Add(message);
            }
            catch (Exception)
            {
                // An exception must not unwind into the library's thread (the
                // runtime would end the process); the message is lost instead.
            }
            return 0;
        }

        private void RaiseMessageReceived()
        {
            try
            {
                foreach (var message in forHandlers.GetConsumingEnumerable())
                {
                    var handlers = MessageReceived;
                    if (handlers != null)
                        handlers(this, new MessageReceivedEventArgs(message));
                    else
                        inbox.Add(message);  // the last handler left meanwhile
                }
            }
            finally
            {
                // Closed, and every message handed on: waiting Messages loops end.
                inbox.CompleteAdding();
            }
        }
    }
}
