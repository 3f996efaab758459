using System;
using System.Collections.Concurrent;
using System.Threading;

namespace Scanwire.Tests
{
    // A UI thread as WinForms and WPF have one: a single thread that runs what
    // is posted to its SynchronizationContext in turn, and Send waits for it.
    internal sealed class SingleThreadContext : SynchronizationContext, IDisposable
    {
        private readonly BlockingCollection<Action> work = new BlockingCollection<Action>();
        private readonly Thread thread;

        public SingleThreadContext()
        {
            thread = new Thread(() => {
                SetSynchronizationContext(this);
                foreach (var action in work.GetConsumingEnumerable())
                    action();
            }) { Name = "ui", IsBackground = true };
            thread.Start();
        }

        public int ManagedThreadId
        {
            get { return thread.ManagedThreadId; }
        }

        public override void Post(SendOrPostCallback callback, object state)
        {
            work.Add(() => callback(state));
        }

        public override void Send(SendOrPostCallback callback, object state)
        {
            if (Thread.CurrentThread == thread)
            {
                callback(state);
                return;
            }
            using (var done = new ManualResetEventSlim())
            {
                Post(s => { try { callback(s); } finally { done.Set(); } }, state);
                done.Wait();
            }
        }

        // Runs `action` on the thread and returns what it threw, or times out.
        public Exception Run(Action action, TimeSpan patience)
        {
            Exception thrown = null;
            var done = new ManualResetEventSlim();
            Post(state => {
                try { action(); }
                catch (Exception e) { thrown = e; }
                finally { done.Set(); }
            }, null);
            if (!done.Wait(patience))
                throw new TimeoutException("the UI thread is still busy after " + patience);
            return thrown;
        }

        public void Dispose()
        {
            work.CompleteAdding();
        }
    }
}
