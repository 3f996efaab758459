using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using NUnit.Framework;

namespace Scanwire.Tests
{
    // The binding's copies of the numbers in scanwire.h, held to the header.
    [TestFixture]
    public class HeaderNumbersTests
    {
        [Test]
        public void EveryNumberMatchesTheHeader()
        {
            var header = File.ReadAllText(Environment.GetEnvironmentVariable("SCANWIRE_HEADER"));
            var numbers = new Dictionary<string, int>();
            foreach (Match define in Regex.Matches(header, @"^#define SCANWIRE_(\w+) (\d+)$", RegexOptions.Multiline))
                numbers[define.Groups[1].Value] = int.Parse(define.Groups[2].Value);
            Assert.AreEqual(numbers["MIN_RECEIVE_TIMEOUT_MS"], Scanner.MinReceiveTimeOut.TotalMilliseconds);
            Assert.AreEqual(numbers["MAX_RECEIVE_TIMEOUT_MS"], Scanner.MaxReceiveTimeOut.TotalMilliseconds);
            Assert.AreEqual(numbers["DEFAULT_RECEIVE_TIMEOUT_MS"], Scanner.DefaultReceiveTimeOut.TotalMilliseconds);
            Assert.AreEqual(numbers["SERIAL_NUMBER_LENGTH"], Scanner.SerialNumberLength);
            Assert.AreEqual(numbers["MAX_MESSAGE_LENGTH"], Scanner.MaxMessageLength);
        }
    }

    // The binding against scanwire-sim and the built libscanwire.so.0.
    [TestFixture]
    public class ScannerTests
    {
        private static readonly TimeSpan Patience = TimeSpan.FromSeconds(10);
        private Simulator sim;

        public enum Way { Messages, Event }

        public enum Ending { Dispose, Cancel, TimeOut }

        [SetUp]
        public void StartSimulator()
        {
            sim = new Simulator();
        }

        [TearDown]
        public void StopSimulator()
        {
            if (sim != null)  // null when it did not start
                sim.Dispose();
            sim = null;
        }

        private Scanner Open()
        {
            return Scanner.Open(Simulator.VendorId, sim.ProductId);
        }

        private static Message ReceiveOne(Scanner scanner)
        {
            var message = scanner.Receive(Patience);
            Assert.IsNotNull(message, "no message within {0}", Patience);
            return message;
        }

        // The first `count` messages after `send`, taken one way or the other.
        private static List<Message> Receive(Scanner scanner, Way way, int count, Action send)
        {
            if (way == Way.Messages)
            {
                send();
                return scanner.Messages(Patience).Take(count).ToList();
            }
            var raised = new BlockingCollection<Message>();
            scanner.MessageReceived += (sender, e) => raised.Add(e.Message);
            send();
            var messages = new List<Message>();
            Message message;
            while (messages.Count < count && raised.TryTake(out message, Patience))
                messages.Add(message);
            return messages;
        }

        [TestCase(Way.Messages)]
        [TestCase(Way.Event)]
        public void ScansArriveWholeAndInOrder(Way way)
        {
            var longCode = string.Concat(Enumerable.Repeat("0123456789", 400));  // 72 reports joined
            var codes = new[] { "hello", longCode, "Größe 10 €" };
            using (var scanner = Open())
            {
                var received = Receive(scanner, way, codes.Length, () => { foreach (var code in codes) sim.Tell("scan " + code); });
                CollectionAssert.AreEqual(codes, received.Select(m => m.Text));
                CollectionAssert.AreEqual(Encoding.UTF8.GetBytes(codes[2]), received[2].Data);
                Assert.IsTrue(received.All(m => m.Complete));
            }
        }

        [Test]
        public void AMessageCutByTheReceiveTimeOutIsIncomplete()
        {
            using (var scanner = Open())
            {
                scanner.ReceiveTimeOut = TimeSpan.FromMilliseconds(400);
                var clock = Stopwatch.StartNew();
                sim.Tell("report " + ScanReport("head", true));  // its end never comes
                var cut = ReceiveOne(scanner);
                var waited = clock.Elapsed;
                sim.Tell("scan next");
                var next = ReceiveOne(scanner);

                Assert.AreEqual("head", cut.Text);
                Assert.IsFalse(cut.Complete);
                Assert.That(waited, Is.GreaterThanOrEqualTo(TimeSpan.FromMilliseconds(400)), "cut before its time-out");
                Assert.AreEqual("next", next.Text);
                Assert.IsTrue(next.Complete);
            }
        }

        // A 64-byte scan-data report as tests/support/report_hex.cpp builds it;
        // its last byte says whether more follows.
        private static string ScanReport(string fragment, bool more)
        {
            var report = new byte[64];
            report[0] = 0x02;
            report[1] = (byte)fragment.Length;
            report[2] = 0x5D;
            report[3] = 0x51;
            report[4] = 0x31;
            Encoding.ASCII.GetBytes(fragment, 0, fragment.Length, report, 5);
            report[61] = 0x51;
            report[62] = 0x51;
            report[63] = (byte)(more ? 1 : 0);
            return Simulator.Hex(report);
        }

        [Test]
        public void SerialNumberAndConnectionFollowTheScannersAnswers()
        {
            var scanner = Open();
            using (scanner)
            {
                CollectionAssert.AreEqual(Simulator.Serial, scanner.SerialNumber());
                Assert.IsTrue(scanner.CheckConnection());

                sim.Tell("answer none");
                sim.Tell("scan sync");  // once it arrives, the simulator has taken the line before
                Assert.AreEqual("sync", ReceiveOne(scanner).Text);
                var silent = Assert.Throws<ScanwireException>(() => scanner.SerialNumber());
                Assert.AreEqual("GetDeviceSn", silent.Call);
                StringAssert.Contains("no valid answer", silent.Message);
                Assert.IsFalse(scanner.CheckConnection());
            }
            Assert.IsFalse(scanner.CheckConnection());
        }

        [Test]
        public void AWriteOfSeveralReportsIsJoinedByTheScanner()
        {
            var command = Enumerable.Range(0, 150).Select(i => (byte)i).ToArray();  // three command reports
            using (var scanner = Open())
            {
                scanner.Write(command);
                Assert.AreEqual("command " + Simulator.Hex(command), sim.WaitFor("command "));
            }
        }

        [Test]
        public void FailedOpensNameTheCallAndWhy()
        {
            var otherId = (ushort)(sim.ProductId ^ 0x8000);  // not the next process's
            var absent = Assert.Throws<ScanwireException>(() => Scanner.Open(Simulator.VendorId, otherId));
            Assert.AreEqual(string.Format("OpenDevice(0xf5c8, 0x{0:x4})", otherId), absent.Call);
            StringAssert.Contains("failed: no HID interface with these IDs", absent.Message);
            StringAssert.Contains("SCANWIRE_LOG=error", absent.Message);

            using (var scanner = Open())
            {
                var second = Assert.Throws<ScanwireException>(() => Open());
                StringAssert.Contains(scanner + " is still open; the library drives one scanner per process", second.Message);
            }
            Open().Dispose();  // closing made room for the next
        }

        [Test]
        public void ReceiveTimeOutTakes50To5000Ms()
        {
            using (var scanner = Open())
            {
                foreach (var ms in new[] { 50, 5000, 100 })
                {
                    scanner.ReceiveTimeOut = TimeSpan.FromMilliseconds(ms);
                    Assert.AreEqual(TimeSpan.FromMilliseconds(ms), scanner.ReceiveTimeOut);
                }
                var tick = TimeSpan.FromTicks(1);
                foreach (var outside in new[] { Scanner.MinReceiveTimeOut - tick, Scanner.MaxReceiveTimeOut + tick, TimeSpan.Zero, -tick })
                {
                    Assert.Throws<ArgumentOutOfRangeException>(() => scanner.ReceiveTimeOut = outside, "{0}", outside);
                    Assert.AreEqual(TimeSpan.FromMilliseconds(100), scanner.ReceiveTimeOut);
                }
            }
        }

        [Test]
        public void AClosedScannerRefusesCalls()
        {
            var scanner = Open();
            scanner.Dispose();
            scanner.Dispose();
            var calls = new Dictionary<string, TestDelegate> {
                { "Write", () => scanner.Write(new byte[] { 1 }) },
                { "SerialNumber", () => scanner.SerialNumber() },
                { "ReceiveTimeOut", () => scanner.ReceiveTimeOut = TimeSpan.FromMilliseconds(200) },
            };
            foreach (var call in calls)
                Assert.Throws<ObjectDisposedException>(call.Value, call.Key);
            Assert.IsFalse(scanner.CheckConnection());
            Assert.IsNull(scanner.Receive(TimeSpan.Zero));
        }

        public enum Library { Missing, SomethingElseUnderItsName }

        // A program folder holding the assembly and its Mono config, no
        // runtimes/, and no LD_LIBRARY_PATH: what is the program told?
        [TestCase(Library.Missing)]
        [TestCase(Library.SomethingElseUnderItsName)]
        public void WithoutTheLibraryOpenNamesTheFileAndEveryPlaceLooked(Library library)
        {
            var tests = typeof(ScannerTests).Assembly.Location;
            var from = Path.GetDirectoryName(tests);
            var folder = Path.Combine(Path.GetTempPath(), "scanwire-missing-" + Process.GetCurrentProcess().Id);
            Directory.CreateDirectory(folder);
            try
            {
                foreach (var name in new[] { "Scanwire.Tests.exe", "Scanwire.Net.dll", "Scanwire.Net.dll.config" })
                    File.Copy(Path.Combine(from, name), Path.Combine(folder, name), true);
                if (library == Library.SomethingElseUnderItsName)  // a shared library, but not ours
                    File.Copy("/lib/x86_64-linux-gnu/libz.so.1", Path.Combine(folder, "libscanwire.so.0"), true);
                var child = new ProcessStartInfo(Process.GetCurrentProcess().MainModule.FileName,
                    "\"" + Path.Combine(folder, "Scanwire.Tests.exe") + "\"")
                {
                    UseShellExecute = false,
                    RedirectStandardError = true,
                };
                child.EnvironmentVariables.Remove("LD_LIBRARY_PATH");
                string error;
                using (var process = Process.Start(child))
                {
                    error = process.StandardError.ReadToEnd();
                    process.WaitForExit();
                }
                if (error.StartsWith(typeof(ScanwireException).FullName))
                    Assert.Ignore("libscanwire.so.0 is installed where the system finds it: " + error);
                StringAssert.StartsWith(typeof(LibraryNotFoundException).FullName + ": libscanwire.so.0 could not be loaded", error);
                var native = Path.Combine(folder, "runtimes/linux-x64/native");
                StringAssert.Contains("Looked in: " + folder + (library == Library.Missing
                    ? " (not there); " : " (no OpenDevice in it: not Scanwire's native library); "), error);
                StringAssert.Contains(native + " (not there); LD_LIBRARY_PATH (unset); the system's library folders.", error);
            }
            finally
            {
                Directory.Delete(folder, true);
            }
        }

        [TestCase(Ending.Dispose)]
        [TestCase(Ending.Cancel)]
        [TestCase(Ending.TimeOut)]
        public void AWaitingMessagesLoopEnds(Ending ending)
        {
            using (var scanner = Open())
            using (var cancellation = new CancellationTokenSource())
            {
                var received = new List<string>();
                var first = new ManualResetEvent(false);
                Exception thrown = null;
                var timeout = ending == Ending.TimeOut ? TimeSpan.FromMilliseconds(300) : (TimeSpan?)null;
                var consumer = new Thread(() => {
                    try
                    {
                        foreach (var message in scanner.Messages(timeout, cancellation.Token))
                        {
                            lock (received) received.Add(message.Text);
                            first.Set();
                        }
                    }
                    catch (Exception e)
                    {
                        thrown = e;
                    }
                });
                consumer.Start();
                sim.Tell("scan before");
                Assert.IsTrue(first.WaitOne(Patience), "the loop took no message");
                if (ending == Ending.Dispose)
                    scanner.Dispose();
                else if (ending == Ending.Cancel)
                    cancellation.Cancel();

                Assert.IsTrue(consumer.Join(Patience), "the loop still waits");
                if (ending == Ending.Cancel)
                    Assert.IsInstanceOf<OperationCanceledException>(thrown);
                else
                    Assert.IsNull(thrown);
                CollectionAssert.AreEqual(new[] { "before" }, received);
            }
        }

        [Test]
        public void AHandlerMayDisposeTheScanner()
        {
            var scanner = Open();
            var disposed = new ManualResetEvent(false);
            scanner.MessageReceived += (sender, e) => { scanner.Dispose(); disposed.Set(); };
            sim.Tell("scan close");
            Assert.IsTrue(disposed.WaitOne(Patience), "the handler did not return from Dispose");
            sim.WaitFor("closed");
            Open().Dispose();  // released for the next
        }

        // The callback's delegate is the binding's alone: were it not held,
        // a collection would free it under the library's thread.
        [TestCase(Way.Messages)]
        [TestCase(Way.Event)]
        public void ACallbackStormUnderForcedCollectionsLosesNothing(Way way)
        {
            var codes = Enumerable.Range(0, 2000).Select(i => "storm " + i).ToArray();
            var stop = new ManualResetEvent(false);
            var collector = new Thread(() => {
                while (!stop.WaitOne(0))
                {
                    GC.Collect();
                    GC.WaitForPendingFinalizers();
                }
            });
            collector.Start();
            try
            {
                using (var scanner = Open())
                {
                    var received = Receive(scanner, way, codes.Length,
                        () => sim.Tell(string.Join("\n", codes.Select(code => "scan " + code))));
                    Assert.AreEqual(codes.Length, received.Count, "messages received");
                    CollectionAssert.AreEqual(codes, received.Select(m => m.Text));
                    Assert.IsTrue(received.All(m => m.Complete));
                }
            }
            finally
            {
                stop.Set();
                collector.Join();
            }
        }
    }

    internal static class ChildPrograms
    {
        // Run by the tests as programs of their own.
        private static int Main(string[] args)
        {
            if (args.Length == 3 && args[0] == "throwing-handler")
                return ThrowingHandler(ushort.Parse(args[1], System.Globalization.NumberStyles.HexNumber),
                    ushort.Parse(args[2], System.Globalization.NumberStyles.HexNumber));
            return MissingLibrary();
        }

        // What a program opening a scanner is told, on stderr.
        private static int MissingLibrary()
        {
            try
            {
                Scanner.Open(Simulator.VendorId, 1).Dispose();
                return 0;
            }
            catch (Exception e)
            {
                Console.Error.Write(e.GetType().FullName + ": " + e.Message);
                return 1;
            }
        }

        // A handler that throws, and nobody listening to HandlerFailed.
        private static int ThrowingHandler(ushort vendorId, ushort productId)
        {
            using (var scanner = Scanner.Open(vendorId, productId))
            {
                scanner.MessageReceived += (sender, e) => { throw new InvalidOperationException("nobody catches this"); };
                Console.WriteLine("subscribed");
                Console.Out.Flush();
                Thread.Sleep(TimeSpan.FromSeconds(20));
            }
            return 0;
        }
    }
}
