using System;
using System.Collections.Generic;
using System.Threading;

namespace Scanwire
{
    /// <summary>The MessageReceived handlers of one scanner and the thread that raises
    /// them (scanwire-events), one message and one handler at a time.</summary>
    /// <remarks>
    /// A handler subscribed with a SynchronizationContext runs through it (Post),
    /// and this thread waits for it, or for the stop, before it goes on: so a
    /// handler on the UI thread never waits for this one, and Stop never waits
    /// for anything. After Stop no handler is called: what is queued is dropped.
    /// </remarks>
    internal sealed class MessageEvents
    {
        private sealed class Subscription
        {
            internal readonly EventHandler<MessageReceivedEventArgs> Handler;
            internal readonly SynchronizationContext Context;

            internal Subscription(EventHandler<MessageReceivedEventArgs> handler, SynchronizationContext context)
            {
                Handler = handler;
                Context = context;
            }
        }

        private readonly Scanner scanner;
        private readonly SynchronizationContext openContext;
        private readonly Action<Message> unhandled;
        private readonly object gate = new object();
        private readonly Queue<Message> queued = new Queue<Message>();
        private readonly Thread thread;
        private volatile Subscription[] subscriptions = new Subscription[0];
        private volatile bool stopped;
        private long postedCalls;
        private long finishedCalls;

        /// <param name="scanner">The sender of every event.</param>
        /// <param name="openContext">The context given at open: every handler runs through it.</param>
        /// <param name="unhandled">Where a message goes that came while a handler was
        /// subscribed but found none left when its turn came.</param>
        internal MessageEvents(Scanner scanner, SynchronizationContext openContext, Action<Message> unhandled)
        {
            this.scanner = scanner;
            this.openContext = openContext;
            this.unhandled = unhandled;
            thread = new Thread(Run) { Name = "scanwire-events", IsBackground = true };
        }


        internal void Start()
        {
            thread.Start();
        }

        /// <summary>The context given at open, else the subscriber's own (a UI thread's), else none.</summary>
        internal void Subscribe(EventHandler<MessageReceivedEventArgs> handler)
        {
            if (handler == null)
                return;
            lock (gate)
            {
                var list = new List<Subscription>(subscriptions);
                list.Add(new Subscription(handler, openContext ?? SynchronizationContext.Current));
                subscriptions = list.ToArray();
            }
        }

        internal void Unsubscribe(EventHandler<MessageReceivedEventArgs> handler)
        {
            lock (gate)
            {
                var list = new List<Subscription>(subscriptions);
                var last = list.FindLastIndex(s => s.Handler == handler);
                if (last < 0)
                    return;
                list.RemoveAt(last);
                subscriptions = list.ToArray();
            }
        }

        /// <summary>Queues the message for the handlers, or says false when there are
        /// none and nothing is queued before it, so that it goes to the receive queue
        /// in its turn. Never blocks: it runs on the library's thread.</summary>
        internal bool TryAdd(Message message)
        {
            lock (gate)
            {
                if (stopped)
                    return true;  // dropped, as everything after Dispose
                if (subscriptions.Length == 0 && queued.Count == 0)
                    return false;
                queued.Enqueue(message);
                Monitor.PulseAll(gate);
                return true;
            }
        }

        /// <summary>No handler is called from now on; the queued messages are dropped.
        /// Returns at once, from any thread, a handler's too.</summary>
        internal void Stop()
        {
            lock (gate)
            {
                stopped = true;
                queued.Clear();
                Monitor.PulseAll(gate);
            }
        }

        private void Run()
        {
            while (true)
            {
                Message message;
                Subscription[] handlers;
                lock (gate)
                {
                    while (!stopped && queued.Count == 0)
                        Monitor.Wait(gate);
                    if (stopped)
                        return;
                    message = queued.Dequeue();
                    handlers = subscriptions;
                    if (handlers.Length == 0)
                    {
                        // The last handler left meanwhile. Handed on under the
                        // gate: a later message finds this one ahead of it.
                        unhandled(message);
                        continue;
                    }
                }
                var args = new MessageReceivedEventArgs(message);
                foreach (var subscription in handlers)
                {
                    if (stopped)
                        return;
                    if (subscription.Context == null)
                        Call(subscription.Handler, args);
                    else
                        CallThrough(subscription, args);
                }
            }
        }

        // Posted, then waited for: one handler at a time, in order, and the
        // context's thread may call Stop meanwhile without waiting for this one.
        private void CallThrough(Subscription subscription, MessageReceivedEventArgs args)
        {
            long call;
            lock (gate)
                call = ++postedCalls;
            try
            {
                subscription.Context.Post(state => {
                    try
                    {
                        if (!stopped)
                            Call(subscription.Handler, args);
                    }
                    finally
                    {
                        lock (gate)
                        {
                            finishedCalls = call;
                            Monitor.PulseAll(gate);
                        }
                    }
                }, null);
            }
            catch (Exception e) when (scanner.HasHandlerFailedListeners)
            {
                // The context refused it (its window is gone, say): as if the handler threw.
                if (!scanner.ReportHandlerFailure(e, args.Message))
                    throw;
                return;
            }
            lock (gate)
            {
                while (!stopped && finishedCalls < call)
                    Monitor.Wait(gate);
            }
        }

        // Without a HandlerFailed listener the exception goes on, as from any
        // handler: on this thread it ends the process, through a context it
        // goes where that context sends its exceptions (a UI's own handler).
        private void Call(EventHandler<MessageReceivedEventArgs> handler, MessageReceivedEventArgs args)
        {
            try
            {
                handler(scanner, args);
            }
            catch (Exception e) when (scanner.HasHandlerFailedListeners)
            {
                if (!scanner.ReportHandlerFailure(e, args.Message))
                    throw;  // the last listener left meanwhile
            }
        }
    }
}
