using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;

namespace Scanwire.Tests
{
    // Dispose, events and ReceiveAsync as .NET code expects them: Dispose
    // returns at once and no handler is called after it, handlers run on a UI
    // thread when subscribed there, a task can wait instead of a thread, and
    // a failing handler is reported or ends the process.
    [TestFixture]
    public class DisposeAndEventTests
    {
        private static readonly TimeSpan Patience = TimeSpan.FromSeconds(10);
        private Simulator sim;

        [SetUp]
        public void StartSimulator()
        {
            sim = new Simulator();
        }

        [TearDown]
        public void StopSimulator()
        {
            if (sim != null)
                sim.Dispose();
            sim = null;
        }

        private Scanner Open(SynchronizationContext eventContext = null)
        {
            return Scanner.Open(Simulator.VendorId, sim.ProductId, eventContext);
        }

        private void Scan(int count, string prefix = "code ")
        {
            sim.Tell(string.Join("\n", Enumerable.Range(0, count).Select(i => "scan " + prefix + i)));
        }

        [Test]
        public void DisposeWithASlowHandlerAndAHundredScansQueuedReturnsAtOnceAndDropsThem()
        {
            var scanner = Open();
            var started = 0;
            var startedAfterDispose = 0;
            var disposeReturned = false;
            var first = new ManualResetEventSlim();
            scanner.MessageReceived += (sender, e) => {
                if (Volatile.Read(ref disposeReturned))
                    Interlocked.Increment(ref startedAfterDispose);
                Interlocked.Increment(ref started);
                first.Set();
                Thread.Sleep(50);
            };
            Scan(100);
            Assert.IsTrue(first.Wait(Patience), "no handler ran");
            Thread.Sleep(300);  // every scan has come by now: a handler takes 50 ms, the rest wait

            var clock = Stopwatch.StartNew();
            scanner.Dispose();
            var took = clock.Elapsed;
            Volatile.Write(ref disposeReturned, true);
            var startedBefore = Volatile.Read(ref started);
            Thread.Sleep(500);  // ten handlers' time

            // The rule; it takes under a millisecond, and waiting for the
            // handlers of what was queued took seconds.
            Console.WriteLine("Dispose with 100 scans queued took {0:F1} ms", took.TotalMilliseconds);
            Assert.That(took, Is.LessThan(TimeSpan.FromMilliseconds(100)), "Dispose took {0}", took);
            Assert.AreEqual(0, startedAfterDispose, "handlers called after Dispose returned");
            Assert.AreEqual(startedBefore, Volatile.Read(ref started));
            Assert.That(startedBefore, Is.LessThan(50), "the queued messages were raised, not dropped");
            Assert.IsNull(scanner.Receive(TimeSpan.Zero), "dropped messages went to the queue instead");
        }

        [Test]
        public void MessagesKeepTheirOrderWhenTheLastHandlerLeavesWithSomeQueued()
        {
            using (var scanner = Open())
            {
                var seen = new List<string>();
                var left = new ManualResetEventSlim();
                EventHandler<MessageReceivedEventArgs> handler = null;
                handler = (sender, e) => {
                    lock (seen) seen.Add(e.Message.Text);
                    // The rest of the first batch queues behind this one.
                    Thread.Sleep(200);
                    scanner.MessageReceived -= handler;
                    left.Set();
                };
                scanner.MessageReceived += handler;
                Scan(20, "a");
                Assert.IsTrue(left.Wait(Patience), "no handler ran");
                // While what was queued for the handler moves to the receive queue.
                Scan(20, "b");
                var expected = Enumerable.Range(0, 20).Select(i => "a" + i)
                                   .Concat(Enumerable.Range(0, 20).Select(i => "b" + i)).ToList();
                while (seen.Count < expected.Count)
                {
                    var message = scanner.Receive(Patience);
                    Assert.IsNotNull(message, "only {0} of {1} came", seen.Count, expected.Count);
                    seen.Add(message.Text);
                }
                CollectionAssert.AreEqual(expected, seen);
            }
        }

        [Test]
        public void DisposeFromAHandlerReturnsAtOnceAndNoFurtherHandlerRuns()
        {
            var scanner = Open();
            var calls = new List<string>();
            var returned = new ManualResetEventSlim();
            TimeSpan took = TimeSpan.Zero;
            scanner.MessageReceived += (sender, e) => {
                lock (calls) calls.Add("first " + e.Message.Text);
                var clock = Stopwatch.StartNew();
                scanner.Dispose();
                took = clock.Elapsed;
                returned.Set();
            };
            scanner.MessageReceived += (sender, e) => { lock (calls) calls.Add("second " + e.Message.Text); };
            Scan(5);
            Assert.IsTrue(returned.Wait(Patience), "Dispose did not return in the handler");
            sim.WaitFor("closed");
            Thread.Sleep(200);

            lock (calls) CollectionAssert.AreEqual(new[] { "first code 0" }, calls);
            Assert.That(took, Is.LessThan(TimeSpan.FromSeconds(1)), "Dispose in the handler took {0}", took);
            Open().Dispose();  // released for the next
        }

        public enum Subscriber { OnTheUiThread, WithTheContextGivenAtOpen }

        // Handlers subscribed on the UI thread, or with its context given at
        // open, run on it; Dispose there, while scans keep coming, neither
        // deadlocks nor lets a handler run after it.
        [TestCase(Subscriber.OnTheUiThread)]
        [TestCase(Subscriber.WithTheContextGivenAtOpen)]
        public void HandlersRunOnTheUiThreadAndDisposeThereEndsThem(Subscriber subscriber)
        {
            using (var ui = new SingleThreadContext())
            {
                var threads = new List<int>();
                var afterDispose = 0;
                var disposed = false;
                var tenth = new ManualResetEventSlim();
                EventHandler<MessageReceivedEventArgs> handler = (sender, e) => {
                    if (disposed)
                        Interlocked.Increment(ref afterDispose);
                    lock (threads)
                    {
                        threads.Add(Thread.CurrentThread.ManagedThreadId);
                        if (threads.Count == 10)
                            tenth.Set();
                    }
                    Thread.Sleep(5);
                };
                Scanner scanner = null;
                if (subscriber == Subscriber.OnTheUiThread)
                    Assert.IsNull(ui.Run(() => { scanner = Open(); scanner.MessageReceived += handler; }, Patience));
                else
                {
                    scanner = Open(ui);
                    scanner.MessageReceived += handler;
                }
                Scan(500);
                Assert.IsTrue(tenth.Wait(Patience), "ten handlers did not run");
                Assert.IsNull(ui.Run(() => { scanner.Dispose(); disposed = true; }, Patience), "Dispose on the UI thread");
                Assert.IsNull(ui.Run(() => { }, Patience));  // what was posted before has run

                Assert.AreEqual(0, afterDispose, "handlers after Dispose");
                lock (threads)
                {
                    Assert.That(threads.Count, Is.LessThan(500), "nothing was dropped");
                    CollectionAssert.AreEqual(Enumerable.Repeat(ui.ManagedThreadId, threads.Count), threads);
                }
            }
        }

        // The WinForms Invoke pattern: a handler on the scanner's thread waits
        // for the UI thread, which is disposing the scanner.
        [Test]
        public void DisposeOnTheUiThreadDoesNotWaitForAHandlerWaitingForIt()
        {
            Assert.IsNull(SynchronizationContext.Current, "the handler is to run on the scanner's thread");
            using (var ui = new SingleThreadContext())
            {
                var scanner = Open();
                var inHandler = new ManualResetEventSlim();
                var handlerDone = new ManualResetEventSlim();
                var calls = 0;
                scanner.MessageReceived += (sender, e) => {
                    Interlocked.Increment(ref calls);
                    inHandler.Set();
                    ui.Send(state => { }, null);  // Control.Invoke
                    handlerDone.Set();
                };
                var disposeTook = TimeSpan.Zero;
                ui.Post(state => {
                    inHandler.Wait(Patience);
                    Thread.Sleep(50);  // the handler is in Send now
                    var clock = Stopwatch.StartNew();
                    scanner.Dispose();
                    disposeTook = clock.Elapsed;
                }, null);
                Scan(20);

                Assert.IsTrue(handlerDone.Wait(Patience), "deadlock: the handler still waits for the UI thread");
                Assert.That(disposeTook, Is.LessThan(TimeSpan.FromSeconds(1)), "Dispose took {0}", disposeTook);
                Thread.Sleep(200);
                Assert.AreEqual(1, calls, "handlers after Dispose");
            }
        }

        [Test]
        public void ReceiveAsyncCompletesOffTheLibrarysThreadIsCancelledWithoutLosingAMessageAndEndsAtDispose()
        {
            var scanner = Open();
            // Completed by a scan, continued on the thread pool, not on the library's thread.
            var first = scanner.ReceiveAsync();
            var onPool = first.ContinueWith(t => Thread.CurrentThread.IsThreadPoolThread, TaskContinuationOptions.ExecuteSynchronously);
            Assert.IsFalse(first.IsCompleted);
            sim.Tell("scan one");
            Assert.IsTrue(first.Wait(Patience));
            Assert.AreEqual("one", first.Result.Text);
            Assert.IsTrue(onPool.Result, "the continuation ran on the library's thread");

            // Cancelled before a message: the task is cancelled, the next scan is not lost.
            using (var cancellation = new CancellationTokenSource())
            {
                var cancelled = scanner.ReceiveAsync(cancellation.Token);
                cancellation.Cancel();
                var thrown = Assert.Throws<AggregateException>(() => cancelled.Wait(Patience));
                Assert.IsInstanceOf<OperationCanceledException>(thrown.InnerException);
                Assert.IsTrue(cancelled.IsCanceled);
                sim.Tell("scan two");
                Assert.AreEqual("two", scanner.Receive(Patience).Text);
                Assert.IsTrue(scanner.ReceiveAsync(cancellation.Token).IsCanceled, "already cancelled");
            }

            // Waiting when disposed: null, as Receive gives.
            var pending = scanner.ReceiveAsync();
            scanner.Dispose();
            Assert.IsTrue(pending.Wait(Patience));
            Assert.IsNull(pending.Result);
            Assert.IsNull(scanner.ReceiveAsync().Result);
        }

        [Test]
        public void AHandlersExceptionGoesToHandlerFailedAndTheRestRun()
        {
            using (var scanner = Open())
            {
                var failures = new List<HandlerFailedEventArgs>();
                var seen = new List<string>();
                var last = new ManualResetEventSlim();
                scanner.HandlerFailed += (sender, e) => { lock (failures) failures.Add(e); };
                scanner.MessageReceived += (sender, e) => {
                    if (e.Message.Text == "boom")
                        throw new InvalidOperationException("the handler failed");
                };
                scanner.MessageReceived += (sender, e) => {
                    lock (seen) seen.Add(e.Message.Text);
                    if (e.Message.Text == "after")
                        last.Set();
                };
                sim.Tell("scan boom\nscan after");
                Assert.IsTrue(last.Wait(Patience), "the scan after the failure was not raised");

                lock (seen) CollectionAssert.AreEqual(new[] { "boom", "after" }, seen);
                lock (failures)
                {
                    Assert.AreEqual(1, failures.Count);
                    Assert.IsInstanceOf<InvalidOperationException>(failures[0].Exception);
                    Assert.AreEqual("boom", failures[0].Message.Text);
                }
            }
        }

        // Nobody listens: the exception ends the process, as one on any thread
        // would. A process of its own, opening the test's scanner.
        [Test]
        public void AHandlersExceptionWithoutAListenerEndsTheProcess()
        {
            var child = new ProcessStartInfo(Process.GetCurrentProcess().MainModule.FileName,
                string.Format("\"{0}\" throwing-handler {1:X4} {2:X4}", typeof(DisposeAndEventTests).Assembly.Location,
                    Simulator.VendorId, sim.ProductId))
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            using (var process = Process.Start(child))
            {
                var error = process.StandardError.ReadToEndAsync();
                Assert.AreEqual("subscribed", process.StandardOutput.ReadLine());
                sim.Tell("scan boom");
                Assert.IsTrue(process.WaitForExit((int)Patience.TotalMilliseconds), "the process lives on");
                Assert.AreNotEqual(0, process.ExitCode);
                StringAssert.Contains("System.InvalidOperationException: nobody catches this", error.Result);
            }
        }
    }
}
