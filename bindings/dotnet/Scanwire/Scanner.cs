using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;

namespace Scanwire
{
    /// <summary>The scanner with these vendor and product IDs, open until disposed.</summary>
    /// <remarks>
    /// <para>One Scanner may be open per process: the library drives one device.
    /// Every member may be called from any thread.</para>
    /// <para>The library's thread only copies each message and queues it. A message
    /// goes to the <see cref="MessageReceived"/> handlers when there are any as it
    /// arrives; otherwise it waits for <see cref="Receive"/>, <see cref="ReceiveAsync"/>
    /// or <see cref="Messages"/>.</para>
    /// <para><see cref="Dispose"/> returns at once. After it has returned no handler is
    /// called and nothing more is queued: the messages that had come but had not yet
    /// been raised or taken are dropped.</para>
    /// </remarks>
    public sealed class Scanner : IDisposable
    {
        /// <summary>The shortest <see cref="ReceiveTimeOut"/>, 50 ms.</summary>
        public static readonly TimeSpan MinReceiveTimeOut = TimeSpan.FromMilliseconds(50);

        /// <summary>The longest <see cref="ReceiveTimeOut"/>, 5 s.</summary>
        public static readonly TimeSpan MaxReceiveTimeOut = TimeSpan.FromMilliseconds(5000);

        /// <summary>The <see cref="ReceiveTimeOut"/> the library loads with, 100 ms.</summary>
        public static readonly TimeSpan DefaultReceiveTimeOut = TimeSpan.FromMilliseconds(100);

        /// <summary>The length of <see cref="SerialNumber"/>, in bytes.</summary>
        public const int SerialNumberLength = 16;

        /// <summary>The longest <see cref="Message.Data"/>, in bytes.</summary>
        public const int MaxMessageLength = 4095;

        private const string WhyOpen =
            "no HID interface with these IDs is present, this user may not open it " +
            "(a hidraw node needs the udev rule 70-scanwire.rules with its IDs), a host " +
            "already has it open, or its reports are longer than 64 bytes; " +
            "`scanwire list` shows which";

        // Opening and closing, one after the other. Also guards openScanner.
        private static readonly object Lifecycle = new object();

        // The exchanges with the device (serial number, connection, write) and
        // the time-out, one at a time. CloseDevice needs no turn: it wakes them.
        private static readonly object Calls = new object();

        // The open scanner, and through it its callback delegate, stays
        // reachable for as long as the library may call it.
        private static Scanner openScanner;

        // The library's own setting, which outlives a close.
        private static int receiveTimeOutMs = (int)DefaultReceiveTimeOut.TotalMilliseconds;

        private readonly Native.ReceiveCallback callback;
        private readonly MessageQueue inbox = new MessageQueue();
        private readonly MessageEvents events;
        private volatile bool open;

        static Scanner()
        {
            // The library's thread must not call into a runtime that is shutting down.
            AppDomain.CurrentDomain.ProcessExit += CloseAtExit;
            AppDomain.CurrentDomain.DomainUnload += CloseAtExit;
        }

        private Scanner(ushort vendorId, ushort productId, SynchronizationContext eventContext)
        {
            VendorId = vendorId;
            ProductId = productId;
            callback = OnMessage;
            events = new MessageEvents(this, eventContext, inbox.Add);
        }

        /// <summary>Finds the scanner by vendor and product ID and opens it; takes at least
        /// about 100 ms, as the library discards what the scanner had queued.
        /// <see cref="MessageReceived"/> handlers run on the thread of the
        /// SynchronizationContext current where they subscribe, if any.</summary>
        /// <exception cref="ScanwireException">No such scanner could be opened, or a Scanner is already open.</exception>
        /// <exception cref="LibraryNotFoundException">The native library could not be loaded.</exception>
        public static Scanner Open(ushort vendorId, ushort productId)
        {
            return Open(vendorId, productId, null);
        }

        /// <summary>As <see cref="Open(ushort, ushort)"/>, with every <see cref="MessageReceived"/>
        /// handler run through <paramref name="eventContext"/> (a WinForms or WPF UI thread's
        /// context, say); null: through the context current where each subscribes, if any.</summary>
        /// <exception cref="ScanwireException">No such scanner could be opened, or a Scanner is already open.</exception>
        /// <exception cref="LibraryNotFoundException">The native library could not be loaded.</exception>
        public static Scanner Open(ushort vendorId, ushort productId, SynchronizationContext eventContext)
        {
            lock (Lifecycle)
            {
                if (openScanner != null)
                    throw new ScanwireException("OpenDevice",
                        openScanner + " is still open; the library drives one scanner per process");
                var scanner = new Scanner(vendorId, productId, eventContext);
                bool opened;
                lock (Calls)  // an exchange of the scanner before ends first
                {
                    try
                    {
                        NativeLibraryLocator.Locate();
                        opened = scanner.OpenDevice();
                    }
                    catch (DllNotFoundException e)
                    {
                        throw new LibraryNotFoundException(e);
                    }
                    catch (EntryPointNotFoundException e)  // a file of that name that is something else
                    {
                        throw new LibraryNotFoundException(e);
                    }
                    catch (BadImageFormatException e)  // .NET Framework, for a DLL of the other bitness
                    {
                        throw new LibraryNotFoundException(e);
                    }
                }
                if (!opened)
                    throw new ScanwireException(scanner.Describe("OpenDevice"), WhyOpen);
                scanner.open = true;
                openScanner = scanner;
                scanner.events.Start();
                return scanner;
            }
        }

        // Apart from Open: Mono binds the DllImports of a method as it compiles
        // it, which must come after the library is located.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private bool OpenDevice()
        {
            if (!Native.OpenDevice(VendorId, ProductId))
                return false;
            Native.SetCallback(callback);  // opening forgets the last one
            return true;
        }

        /// <summary>The vendor ID it was opened with.</summary>
        public ushort VendorId { get; private set; }

        /// <summary>The product ID it was opened with.</summary>
        public ushort ProductId { get; private set; }

        /// <summary>Raised for each message that comes while at least one handler is
        /// subscribed, one message and one handler at a time, in order: through the
        /// SynchronizationContext given at open, else through the one current where
        /// the handler subscribed (a UI thread's), else on the scanner's own thread
        /// (scanwire-events).</summary>
        /// <remarks>
        /// <para>No handler is called once <see cref="Dispose"/> has returned, nor after a
        /// handler has called it; the messages not yet raised are dropped. Dispose does not
        /// wait for a handler running on another thread, which may be waiting for the
        /// disposing thread (Control.Invoke while the UI thread disposes).</para>
        /// <para>An exception a handler lets out goes to <see cref="HandlerFailed"/> when it
        /// has a handler, and the next handler runs. Without one it goes on as any
        /// exception would from there: on the scanner's own thread it ends the process;
        /// through a context, it goes where that context sends exceptions (a UI
        /// framework's handler of thread exceptions).</para>
        /// </remarks>
        public event EventHandler<MessageReceivedEventArgs> MessageReceived
        {
            add { events.Subscribe(value); }
            remove { events.Unsubscribe(value); }
        }

        /// <summary>Raised when a <see cref="MessageReceived"/> handler lets an exception out,
        /// on the thread that handler ran on, instead of the exception ending the process.</summary>
        public event EventHandler<HandlerFailedEventArgs> HandlerFailed;

        internal bool HasHandlerFailedListeners
        {
            get { return HandlerFailed != null; }
        }

        // False when no one listens any more: the caller lets the exception go on.
        internal bool ReportHandlerFailure(Exception exception, Message message)
        {
            var listeners = HandlerFailed;
            if (listeners == null)
                return false;
            listeners(this, new HandlerFailedEventArgs(exception, message));
            return true;
        }

        /// <summary>The next message, or null when <paramref name="timeout"/> passes
        /// (null: waits for ever) or the scanner is disposed.</summary>
        /// <exception cref="OperationCanceledException"><paramref name="cancellation"/> was cancelled.</exception>
        public Message Receive(TimeSpan? timeout = null, CancellationToken cancellation = default(CancellationToken))
        {
            return Take(Milliseconds(timeout), cancellation);
        }

        /// <summary>The next message, without holding a thread: the task's result is null
        /// when the scanner is disposed first. The task continues elsewhere than on the
        /// library's thread.</summary>
        /// <exception cref="OperationCanceledException">The task is cancelled when
        /// <paramref name="cancellation"/> is, before a message came.</exception>
        public Task<Message> ReceiveAsync(CancellationToken cancellation = default(CancellationToken))
        {
            return inbox.TakeAsync(cancellation);
        }

        /// <summary>Each message as it comes; ends when no message came for
        /// <paramref name="timeout"/> (null: never), or when the scanner is disposed,
        /// from any thread.</summary>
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

        /// <summary>Asks the scanner for its 16-byte serial number: I/O, waits up to
        /// about 600 ms for the answer.</summary>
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
            {
                ThrowIfClosed();  // disposed meanwhile, which ended the wait
                throw new ScanwireException("GetDeviceSn",
                    "the scanner gave no valid answer within about 600 ms " +
                    "(unplugged, busy with another request, or it does not answer serial-number requests)");
            }
            return sn;
        }

        /// <summary>Asks the scanner whether it answers: I/O, the serial-number exchange,
        /// which waits up to 500 ms (a point-of-sale scanner, which has none, is asked
        /// nothing: true while it is attached). False once disposed. Not for a UI
        /// thread's paint or timer: call it from a worker or with Task.Run.</summary>
        public bool CheckConnection()
        {
            lock (Calls)
            {
                return open && Native.ConnectStaus();
            }
        }

        /// <summary>Sends <paramref name="data"/> to the scanner as one command: I/O,
        /// each report within 100 ms.</summary>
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
            {
                ThrowIfClosed();
                throw new ScanwireException(string.Format("WriteUsb({0} bytes)", data.Length),
                    "a report was not taken within 100 ms (unplugged, or the scanner stalls), " +
                    "or the device's output reports have no room for data, or it is a point-of-sale scanner, " +
                    "which takes no commands; the reports before it stay sent");
            }
        }

        /// <summary>How long a message of several reports may wait for its next one before
        /// it is delivered incomplete: <see cref="MinReceiveTimeOut"/>..<see cref="MaxReceiveTimeOut"/>
        /// in whole milliseconds (a fraction is dropped), 100 ms until set. The library
        /// keeps it across scanners. Setting it never waits.</summary>
        /// <exception cref="ArgumentOutOfRangeException">Outside 50 ms..5 s.</exception>
        public TimeSpan ReceiveTimeOut
        {
            get { return TimeSpan.FromMilliseconds(Volatile.Read(ref receiveTimeOutMs)); }
            set
            {
                if (value < MinReceiveTimeOut || value > MaxReceiveTimeOut)
                    throw new ArgumentOutOfRangeException("value", value,
                        string.Format("ReceiveTimeOut must be {0}..{1} ms",
                            MinReceiveTimeOut.TotalMilliseconds, MaxReceiveTimeOut.TotalMilliseconds));
                var ms = (int)value.TotalMilliseconds;
                lock (Calls)
                {
                    ThrowIfClosed();
                    if (!Native.SetReceiveTimeOut(ms))
                        throw new ScanwireException(string.Format("SetReceiveTimeOut({0})", ms), "the library refused the value");
                    Volatile.Write(ref receiveTimeOutMs, ms);
                }
            }
        }

        /// <summary>Closes the scanner and returns at once, from any thread, a handler's
        /// too, more than once. After it has returned no <see cref="MessageReceived"/>
        /// handler is called and nothing more is queued: the messages not yet raised
        /// or taken are dropped, waiting <see cref="Messages"/> loops end, waiting
        /// <see cref="Receive"/> calls return null and <see cref="ReceiveAsync"/> tasks
        /// complete with null. A handler already running on another thread is not waited
        /// for.</summary>
        public void Dispose()
        {
            if (!open)
                return;
            lock (Lifecycle)
            {
                if (!open)
                    return;
                open = false;
                events.Stop();
                inbox.Close();
                // Refused only on the library's own thread, where nothing of ours
                // calls it; no callback runs after it returns.
                Native.CloseDevice();
                openScanner = null;
            }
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

        private static void CloseAtExit(object sender, EventArgs e)
        {
            var scanner = openScanner;
            if (scanner != null)
                scanner.Dispose();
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
                if (!events.TryAdd(message))
                    inbox.Add(message);
            }
            catch (Exception)
            {
                // An exception must not unwind into the library's thread (the
                // runtime would end the process); the message is lost instead.
            }
            return 0;
        }
    }
}
