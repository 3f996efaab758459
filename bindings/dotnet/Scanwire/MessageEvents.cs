using System;
using System.Collections.Generic;
using System.Threading;

namespace Scanwire
{
    /// <summary>The MessageReceived, Gone and Back handlers of one scanner and the thread
    /// that raises them (scanwire-events), one event and one handler at a time, in the
    /// order the events came.</summary>
    /// <remarks>
    /// A handler subscribed with a SynchronizationContext runs through it (Post),
    /// and this thread waits for it, or for the stop, before it goes on: so a
    /// handler on the UI thread never waits for this one, and Stop never waits
    /// for anything. After Stop no handler is called: what is queued is dropped.
    /// </remarks>
    internal sealed class MessageEvents
    {
        /// <summary>What an event is: a message, or the scanner's going or coming back.</summary>
        internal enum Kind
        {
            Message,
            Gone,
            Back,
        }

        private sealed class Subscription
        {
            internal readonly Kind Kind;
            // EventHandler<MessageReceivedEventArgs> for a message, EventHandler otherwise.
            internal readonly Delegate Handler;
            internal readonly SynchronizationContext Context;

            internal Subscription(Kind kind, Delegate handler, SynchronizationContext context)
            {
                Kind = kind;
                Handler = handler;
                Context = context;
            }
        }

        // One event in the queue: a message, or a going or return (Message null).
        private struct Item
        {
            internal Kind Kind;
            internal Message Message;
        }

        private readonly Scanner scanner;
        private readonly SynchronizationContext openContext;
        private readonly Action<Message> unhandled;
        private readonly object gate = new object();
        private readonly Queue<Item> queued = new Queue<Item>();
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
        internal void Subscribe(Kind kind, Delegate handler)
        {
            if (handler == null)
                return;
            lock (gate)
            {
                var list = new List<Subscription>(subscriptions);
                list.Add(new Subscription(kind, handler, openContext ?? SynchronizationContext.Current));
                subscriptions = list.ToArray();
            }
        }

        internal void Unsubscribe(Kind kind, Delegate handler)
        {
            lock (gate)
            {
                var list = new List<Subscription>(subscriptions);
                var last = list.FindLastIndex(s => s.Kind == kind && Equals(s.Handler, handler));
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
                if (!Array.Exists(subscriptions, s => s.Kind == Kind.Message) && queued.Count == 0)
                    return false;
                queued.Enqueue(new Item { Kind = Kind.Message, Message = message });
                Monitor.PulseAll(gate);
                return true;
            }
        }

        /// <summary>Queues the scanner's going or return for its handlers, behind the
        /// messages queued before it; dropped when no one listens. Never blocks.</summary>
        internal void AddPresence(Kind kind)
        {
            lock (gate)
            {
                if (stopped || !Array.Exists(subscriptions, s => s.Kind == kind))
                    return;
                queued.Enqueue(new Item { Kind = kind });
                Monitor.PulseAll(gate);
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
                Item item;
                Subscription[] handlers;
                lock (gate)
                {
                    while (!stopped && queued.Count == 0)
                        Monitor.Wait(gate);
                    if (stopped)
                        return;
                    item = queued.Dequeue();
                    handlers = Array.FindAll(subscriptions, s => s.Kind == item.Kind);
                    if (handlers.Length == 0)
                    {
                        // The last handler left meanwhile. Handed on under the
                        // gate: a later message finds this one ahead of it.
                        if (item.Kind == Kind.Message)
                            unhandled(item.Message);
                        continue;
                    }
                }
                var args = item.Kind == Kind.Message ? new MessageReceivedEventArgs(item.Message) : EventArgs.Empty;
                foreach (var subscription in handlers)
                {
                    if (stopped)
                        return;
                    if (subscription.Context == null)
                        Call(subscription, args);
                    else
                        CallThrough(subscription, args);
                }
            }
        }

        // Posted, then waited for: one handler at a time, in order, and the
        // context's thread may call Stop meanwhile without waiting for this one.
        private void CallThrough(Subscription subscription, EventArgs args)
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
                            Call(subscription, args);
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
                if (!scanner.ReportHandlerFailure(e, MessageOf(args)))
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
        private void Call(Subscription subscription, EventArgs args)
        {
            try
            {
                if (subscription.Kind == Kind.Message)
                    ((EventHandler<MessageReceivedEventArgs>)subscription.Handler)(scanner, (MessageReceivedEventArgs)args);
                else
                    ((EventHandler)subscription.Handler)(scanner, args);
            }
            catch (Exception e) when (scanner.HasHandlerFailedListeners)
            {
                if (!scanner.ReportHandlerFailure(e, MessageOf(args)))
                    throw;  // the last listener left meanwhile
            }
        }

        private static Message MessageOf(EventArgs args)
        {
            var received = args as MessageReceivedEventArgs;
            return received == null ? null : received.Message;
        }
    }
}
