using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using System.Threading.Tasks;

namespace Scanwire
{
    /// <summary>The scanner with these vendor and product IDs, open until disposed.</summary>
    /// <remarks>
    /// <para>A Scanner comes through one of the library's two faces. <see cref="Open(ushort, ushort)"/>
    /// opens it through the seven exports (scanwire.dll): one Scanner per process. <see cref="OpenIds(ushort, ushort)"/>
    /// and <see cref="OpenPath(string)"/> open it through the scanner API (scanwire-scanners.dll):
    /// any number at once, each with its own messages, each message with its
    /// <see cref="Message.Symbology"/>, and <see cref="Gone"/> and <see cref="Back"/> when the scanner
    /// goes and comes back; <see cref="List"/> tells what is attached. Every member may be called
    /// from any thread.</para>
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

        // The scanners open through the scanner API, each with its handler
        // delegate, reachable for as long as the library may call it. Guarded
        // by Lifecycle.
        private static readonly HashSet<Scanner> OpenThroughApi = new HashSet<Scanner>();

        private readonly Native.ReceiveCallback callback;
        private readonly ScannersNative.EventHandler eventHandler;
        private readonly MessageQueue inbox = new MessageQueue();
        private readonly MessageEvents events;
        private volatile bool open;

        // The scanner API's handle; 0 for a scanner of the seven exports.
        private uint handle;

        // A scanner API scanner's own time-out.
        private int ownReceiveTimeOutMs = (int)DefaultReceiveTimeOut.TotalMilliseconds;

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
            eventHandler = OnEvent;
            events = new MessageEvents(this, eventContext, inbox.Add);
        }

        /// <summary>Every attached scanner of a kind the library reads, in the order it
        /// searches them: real ones, then this user's virtual scanners. Looks at each virtual
        /// scanner briefly, waiting up to about 200 ms for one that does not answer.</summary>
        /// <exception cref="ScanwireException">The system could not list its interfaces.</exception>
        /// <exception cref="LibraryNotFoundException">scanwire-scanners could not be loaded.</exception>
        public static IList<ScannerInfo> List()
        {
            return ThroughScannerApi(ListAttached);
        }

        /// <summary>Opens the first attached scanner with these IDs that opens, through the
        /// scanner API, as <see cref="Open(ushort, ushort)"/> does but beside any number of others;
        /// one that goes and comes back is taken up again by its IDs.</summary>
        /// <exception cref="ScanwireException">No such scanner could be opened; the message says why.</exception>
        /// <exception cref="LibraryNotFoundException">scanwire-scanners could not be loaded.</exception>
        public static Scanner OpenIds(ushort vendorId, ushort productId)
        {
            return OpenIds(vendorId, productId, null);
        }

        /// <summary>As <see cref="OpenIds(ushort, ushort)"/>, with every handler run through
        /// <paramref name="eventContext"/> (as with <see cref="Open(ushort, ushort, SynchronizationContext)"/>).</summary>
        /// <exception cref="ScanwireException">No such scanner could be opened; the message says why.</exception>
        /// <exception cref="LibraryNotFoundException">scanwire-scanners could not be loaded.</exception>
        public static Scanner OpenIds(ushort vendorId, ushort productId, SynchronizationContext eventContext)
        {
            var scanner = new Scanner(vendorId, productId, eventContext);
            return scanner.OpenThroughScannerApi(scanner.Describe("OpenIds"), () => {
                uint opened;
                var status = ScannersNative.sws_open_ids(vendorId, productId, scanner.eventHandler, IntPtr.Zero, out opened);
                return Tuple.Create(status, opened);
            });
        }

        /// <summary>Opens the scanner at <paramref name="path"/> (a <see cref="ScannerInfo.Path"/>)
        /// only, through the scanner API, beside any number of others.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ScanwireException">It could not be opened; the message says why.</exception>
        /// <exception cref="LibraryNotFoundException">scanwire-scanners could not be loaded.</exception>
        public static Scanner OpenPath(string path)
        {
            return OpenPath(path, null);
        }

        /// <summary>As <see cref="OpenPath(string)"/>, with every handler run through
        /// <paramref name="eventContext"/>.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="ScanwireException">It could not be opened; the message says why.</exception>
        /// <exception cref="LibraryNotFoundException">scanwire-scanners could not be loaded.</exception>
        public static Scanner OpenPath(string path, SynchronizationContext eventContext)
        {
            if (path == null)
                throw new ArgumentNullException("path");
            ushort vendorId, productId;
            IdsInPath(path, out vendorId, out productId);
            var scanner = new Scanner(vendorId, productId, eventContext);
            var utf8 = ScannersNative.Utf8Z(path);
            return scanner.OpenThroughScannerApi(string.Format("OpenPath(\"{0}\")", path), () => {
                uint opened;
                var status = ScannersNative.sws_open_path(utf8, scanner.eventHandler, IntPtr.Zero, out opened);
                return Tuple.Create(status, opened);
            });
        }

        // vid_xxxx&pid_xxxx in either case, as every path of the list carries them; 0 without.
        private static void IdsInPath(string path, out ushort vendorId, out ushort productId)
        {
            vendorId = productId = 0;
            var lower = path.ToLowerInvariant();
            var at = lower.LastIndexOf("vid_", StringComparison.Ordinal);
            if (at < 0 || at + 17 > lower.Length || lower.Substring(at + 8, 5) != "&pid_")
                return;
            ushort vid, pid;
            if (ushort.TryParse(lower.Substring(at + 4, 4), System.Globalization.NumberStyles.HexNumber, null, out vid) &&
                ushort.TryParse(lower.Substring(at + 13, 4), System.Globalization.NumberStyles.HexNumber, null, out pid))
            {
                vendorId = vid;
                productId = pid;
            }
        }

        private Scanner OpenThroughScannerApi(string call, Func<Tuple<int, uint>> openNative)
        {
            lock (Lifecycle)
            {
                var result = ThroughScannerApi(openNative);
                if (result.Item1 != ScannersNative.Ok)
                    throw new ScanwireException(call, ScannersNative.Why(result.Item1));
                handle = result.Item2;
                open = true;
                OpenThroughApi.Add(this);
                events.Start();
                return this;
            }
        }

        // Locates scanwire-scanners first; what fails to load it is a LibraryNotFoundException.
        private static T ThroughScannerApi<T>(Func<T> call)
        {
            try
            {
                NativeLibraryLocator.Scanners.LocateOnce();
                return call();
            }
            catch (DllNotFoundException e)
            {
                throw new LibraryNotFoundException(NativeLibraryLocator.Scanners, e);
            }
            catch (EntryPointNotFoundException e)
            {
                throw new LibraryNotFoundException(NativeLibraryLocator.Scanners, e);
            }
            catch (BadImageFormatException e)
            {
                throw new LibraryNotFoundException(NativeLibraryLocator.Scanners, e);
            }
        }

        // Apart from List: Mono binds the DllImports of a method as it compiles
        // it, which must come after the library is located.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static IList<ScannerInfo> ListAttached()
        {
            IntPtr list;
            var status = ScannersNative.sws_list(out list);
            if (status != ScannersNative.Ok)
                throw new ScanwireException("List()", ScannersNative.Why(status));
            try
            {
                var count = (ulong)ScannersNative.sws_list_count(list);
                var attached = new List<ScannerInfo>();
                for (ulong i = 0; i < count; ++i)
                    attached.Add(ScannersNative.InfoAt(ScannersNative.sws_list_at(list, new UIntPtr(i))));
                return attached.AsReadOnly();
            }
            finally
            {
                ScannersNative.sws_list_free(list);
            }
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
            add { events.Subscribe(MessageEvents.Kind.Message, value); }
            remove { events.Unsubscribe(MessageEvents.Kind.Message, value); }
        }

        /// <summary>Raised when the scanner goes (unplugged), after the message its going cut,
        /// as <see cref="MessageReceived"/> is: in order with it, one handler at a time, through
        /// the same context. Calls that need the scanner fail until <see cref="Back"/>. Only for a
        /// scanner of <see cref="OpenIds(ushort, ushort)"/> or <see cref="OpenPath(string)"/>; a
        /// going that comes while no handler is subscribed is not kept.</summary>
        public event EventHandler Gone
        {
            add { events.Subscribe(MessageEvents.Kind.Gone, value); }
            remove { events.Unsubscribe(MessageEvents.Kind.Gone, value); }
        }

        /// <summary>Raised when the scanner has come back and was taken up again, before the
        /// first message after its return; otherwise as <see cref="Gone"/>.</summary>
        public event EventHandler Back
        {
            add { events.Subscribe(MessageEvents.Kind.Back, value); }
            remove { events.Unsubscribe(MessageEvents.Kind.Back, value); }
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
            if (handle != 0)
            {
                ThrowIfClosed();
                var status = ScannerApi.SerialNumber(handle, sn);
                if (status != ScannersNative.Ok)
                    ThrowFailure("sws_serial_number", status);
                return sn;
            }
            int length;
            bool answered;
            lock (Calls)
            {
                ThrowIfClosed();
                answered = SevenExports.GetDeviceSn(sn, out length);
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
            if (handle != 0)
                return open && ScannerApi.Connected(handle) == ScannersNative.Ok;
            lock (Calls)
            {
                return open && SevenExports.ConnectStaus();
            }
        }

        /// <summary>Sends <paramref name="data"/> to the scanner as one command: I/O,
        /// each report within 100 ms.</summary>
        /// <exception cref="ScanwireException">A report was not taken; those before it stay sent.</exception>
        public void Write(byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            if (handle != 0)
            {
                ThrowIfClosed();
                var status = ScannerApi.Write(handle, data, new UIntPtr((uint)data.Length));
                if (status != ScannersNative.Ok)
                    ThrowFailure(string.Format("sws_write({0} bytes)", data.Length), status);
                return;
            }
            bool sent;
            lock (Calls)
            {
                ThrowIfClosed();
                // Nothing to send; and an empty array may be passed as NULL, which the library refuses.
                sent = data.Length == 0 || SevenExports.WriteUsb(data, new UIntPtr((uint)data.Length));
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
        /// in whole milliseconds (a fraction is dropped), 100 ms until set. Through the
        /// seven exports the library keeps it across scanners; through the scanner API each
        /// scanner has its own. Setting it never waits.</summary>
        /// <exception cref="ArgumentOutOfRangeException">Outside 50 ms..5 s.</exception>
        public TimeSpan ReceiveTimeOut
        {
            get
            {
                var ms = handle != 0 ? Volatile.Read(ref ownReceiveTimeOutMs) : Volatile.Read(ref receiveTimeOutMs);
                return TimeSpan.FromMilliseconds(ms);
            }
            set
            {
                if (value < MinReceiveTimeOut || value > MaxReceiveTimeOut)
                    throw new ArgumentOutOfRangeException("value", value,
                        string.Format("ReceiveTimeOut must be {0}..{1} ms",
                            MinReceiveTimeOut.TotalMilliseconds, MaxReceiveTimeOut.TotalMilliseconds));
                var ms = (int)value.TotalMilliseconds;
                if (handle != 0)
                {
                    ThrowIfClosed();
                    var status = ScannerApi.SetReceiveTimeout(handle, ms);
                    if (status != ScannersNative.Ok)
                        ThrowFailure(string.Format("sws_set_receive_timeout({0})", ms), status);
                    Volatile.Write(ref ownReceiveTimeOutMs, ms);
                    return;
                }
                lock (Calls)
                {
                    ThrowIfClosed();
                    if (!SevenExports.SetReceiveTimeOut(ms))
                        throw new ScanwireException(string.Format("SetReceiveTimeOut({0})", ms), "the library refused the value");
                    Volatile.Write(ref receiveTimeOutMs, ms);
                }
            }
        }

        /// <summary>The keyboard layout a keyboard-mode scanner types by, set in the scanner
        /// itself: "us" (as scanners ship), "de", "fr", "gb", ... It takes effect from the
        /// scanner's next report and lasts while it goes and comes back; never waits.
        /// Only for a scanner opened with <see cref="OpenIds(ushort, ushort)"/> or
        /// <see cref="OpenPath(string)"/>: through the seven exports a keyboard-mode
        /// scanner always types US.</summary>
        /// <exception cref="ArgumentNullException">No layout.</exception>
        /// <exception cref="InvalidOperationException">Opened with <see cref="Open(ushort, ushort)"/>.</exception>
        /// <exception cref="ScanwireException">Not a keyboard-mode scanner, or a layout the
        /// system does not have; the layout stays as it was.</exception>
        public void SetKeyboardLayout(string layout)
        {
            if (layout == null)
                throw new ArgumentNullException("layout");
            if (handle == 0)
                throw new InvalidOperationException(
                    "the keyboard layout is set on scanners opened with OpenIds or OpenPath; the seven exports type US");
            ThrowIfClosed();
            var name = new byte[Encoding.UTF8.GetByteCount(layout) + 1];  // zero-terminated
            Encoding.UTF8.GetBytes(layout, 0, layout.Length, name, 0);
            var status = ScannerApi.SetKeyboardLayout(handle, name);
            if (status != ScannersNative.Ok)
                ThrowFailure(string.Format("sws_set_keyboard_layout(\"{0}\")", layout), status);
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
                if (handle != 0)
                {
                    // Refused only on a library thread, where nothing of ours
                    // calls it; no event comes after it returns.
                    ScannerApi.Close(handle);
                    OpenThroughApi.Remove(this);
                    return;
                }
                // Refused only on the library's own thread, where nothing of ours
                // calls it; no callback runs after it returns.
                SevenExports.CloseDevice();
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
            Scanner[] others;
            lock (Lifecycle)
            {
                others = new Scanner[OpenThroughApi.Count];
                OpenThroughApi.CopyTo(others);
            }
            foreach (var other in others)
                other.Dispose();
        }

        // A scanner API call failed: closed meanwhile, or the library's reason.
        private void ThrowFailure(string call, int status)
        {
            if (status == ScannersNative.ErrorHandle || status == ScannersNative.ErrorClosed)
                ThrowIfClosed();
            throw new ScanwireException(call, ScannersNative.Why(status));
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

        // The seven exports' calls, each in a method of its own: Mono binds
        // every DllImport of a method as it compiles it, so a member that
        // calls either face must not name the other's library, which a
        // process of scanner API scanners may not have.
        private static class SevenExports
        {
            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static bool GetDeviceSn(byte[] sn, out int length)
            {
                return Native.GetDeviceSn(sn, out length);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static bool ConnectStaus()
            {
                return Native.ConnectStaus();
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static bool WriteUsb(byte[] data, UIntPtr len)
            {
                return Native.WriteUsb(data, len);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static bool SetReceiveTimeOut(int ms)
            {
                return Native.SetReceiveTimeOut(ms);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static bool CloseDevice()
            {
                return Native.CloseDevice();
            }
        }

        // The scanner API's calls of members both faces share, apart likewise.
        private static class ScannerApi
        {
            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int SerialNumber(uint handle, byte[] sn)
            {
                return ScannersNative.sws_serial_number(handle, sn);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int Connected(uint handle)
            {
                return ScannersNative.sws_connected(handle);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int Write(uint handle, byte[] data, UIntPtr len)
            {
                return ScannersNative.sws_write(handle, data, len);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int SetReceiveTimeout(uint handle, int ms)
            {
                return ScannersNative.sws_set_receive_timeout(handle, ms);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int SetKeyboardLayout(uint handle, byte[] layout)
            {
                return ScannersNative.sws_set_keyboard_layout(handle, layout);
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            internal static int Close(uint handle)
            {
                return ScannersNative.sws_close(handle);
            }
        }

        // On the scanner's dispatcher thread: copy, queue, return.
        private void OnEvent(IntPtr context, IntPtr e)
        {
            try
            {
                switch (ScannersNative.EventKind(e))
                {
                    case ScannersNative.EventScan:
                        var message = ScannersNative.ScanOf(e);
                        if (!events.TryAdd(message))
                            inbox.Add(message);
                        break;
                    case ScannersNative.EventGone:
                        events.AddPresence(MessageEvents.Kind.Gone);
                        break;
                    case ScannersNative.EventBack:
                        events.AddPresence(MessageEvents.Kind.Back);
                        break;
                }
            }
            catch (Exception)
            {
                // Nothing may unwind into the library's thread; the event is lost instead.
            }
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
