using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Threading;
using System.Threading.Tasks;

namespace Scanwire
{
    /// <summary>The messages no handler took, for Receive, Messages and ReceiveAsync.
    /// Adding never blocks (it runs on the library's thread); closing drops what is
    /// left and ends every wait with null.</summary>
    internal sealed class MessageQueue
    {
        private sealed class Taker
        {
            internal readonly TaskCompletionSource<Message> Result =
                // Continuations must not run on the library's thread that completes it.
                new TaskCompletionSource<Message>(TaskCreationOptions.RunContinuationsAsynchronously);
            internal CancellationTokenRegistration Registration;
        }

        private readonly object gate = new object();
        private readonly Queue<Message> messages = new Queue<Message>();
        private readonly LinkedList<Taker> takers = new LinkedList<Taker>();
        private bool closed;

        internal void Add(Message message)
        {
            Taker taker = null;
            lock (gate)
            {
                if (closed)
                    return;
                if (takers.Count > 0)
                {
                    taker = takers.First.Value;
                    takers.RemoveFirst();
                }
                else
                {
                    messages.Enqueue(message);
                    Monitor.Pulse(gate);
                }
            }
            if (taker != null)
                Complete(taker, message);
        }

        /// <summary>False when <paramref name="milliseconds"/> (Timeout.Infinite: never)
        /// passed, or the queue is closed, with no message.</summary>
        internal bool TryTake(out Message message, int milliseconds, CancellationToken cancellation)
        {
            var clock = Stopwatch.StartNew();
            using (cancellation.Register(WakeAll))
            {
                lock (gate)
                {
                    while (messages.Count == 0 && !closed)
                    {
                        cancellation.ThrowIfCancellationRequested();
                        var left = milliseconds == Timeout.Infinite
                            ? Timeout.Infinite : (int)Math.Max(0, milliseconds - clock.ElapsedMilliseconds);
                        if (left == 0)
                            break;
                        Monitor.Wait(gate, left);
                    }
                    cancellation.ThrowIfCancellationRequested();
                    message = messages.Count > 0 ? messages.Dequeue() : null;
                    return message != null;
                }
            }
        }

        /// <summary>The next message, or null once the queue is closed.</summary>
        internal Task<Message> TakeAsync(CancellationToken cancellation)
        {
            var taker = new Taker();
            lock (gate)
            {
                if (cancellation.IsCancellationRequested)
                    return Task.FromCanceled<Message>(cancellation);
                if (messages.Count > 0)
                    return Task.FromResult(messages.Dequeue());
                if (closed)
                    return Task.FromResult<Message>(null);
                takers.AddLast(taker);
            }
            if (cancellation.CanBeCanceled)
            {
                var registration = cancellation.Register(() => Cancel(taker, cancellation));
                // Under the gate: the library's thread may complete the taker at
                // any moment, and reads the registration (a struct) to undo it.
                lock (gate)
                    taker.Registration = registration;
                if (taker.Result.Task.IsCompleted)  // completed before it was registered
                    registration.Dispose();
            }
            return taker.Result.Task;
        }

        /// <summary>Drops the messages left; every taker gets null, now and later.</summary>
        internal void Close()
        {
            List<Taker> waiting;
            lock (gate)
            {
                closed = true;
                messages.Clear();
                waiting = new List<Taker>(takers);
                takers.Clear();
                Monitor.PulseAll(gate);
            }
            foreach (var taker in waiting)
                Complete(taker, null);
        }

        private void Cancel(Taker taker, CancellationToken cancellation)
        {
            lock (gate)
            {
                if (!takers.Remove(taker))
                    return;  // a message or the close came first
            }
            taker.Result.TrySetCanceled(cancellation);
        }

        private void Complete(Taker taker, Message message)
        {
            taker.Result.TrySetResult(message);
            CancellationTokenRegistration registration;
            lock (gate)
                registration = taker.Registration;
            registration.Dispose();
        }

        private void WakeAll()
        {
            lock (gate)
                Monitor.PulseAll(gate);
        }
    }
}
