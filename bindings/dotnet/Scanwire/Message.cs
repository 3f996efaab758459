using System;
using System.Text;

namespace Scanwire
{
    /// <summary>One message from the scanner: a scanned code, or an answer to a command.</summary>
    public sealed class Message
    {
        /// <summary>The message's bytes, 1..4095 of them, copied from the library.</summary>
        public byte[] Data { get; private set; }

        /// <summary>False when a fragment was dropped at the 4095-byte limit, or the
        /// receive time-out expired before the last fragment came.</summary>
        public bool Complete { get; private set; }

        /// <summary>The code's symbology as a point-of-sale scanner sends it, the AIM
        /// identifier such as "]E0" (EAN-13) or "]C1" (GS1-128); "" when none came, and
        /// always from a scanner opened with <see cref="Scanner.Open(ushort, ushort)"/>.</summary>
        public string Symbology { get; private set; }

        /// <summary>Creates a message; the scanner makes them, tests may too.</summary>
        public Message(byte[] data, bool complete)
            : this(data, complete, "")
        {
        }

        /// <summary>Creates a message with its symbology (null: "").</summary>
        public Message(byte[] data, bool complete, string symbology)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            Data = data;
            Complete = complete;
            Symbology = symbology ?? "";
        }

        /// <summary><see cref="Data"/> as UTF-8; bytes that are not UTF-8 become U+FFFD.</summary>
        public string Text
        {
            get { return Encoding.UTF8.GetString(Data); }
        }

        /// <summary>The text, marked when the message is incomplete.</summary>
        public override string ToString()
        {
            return Complete ? Text : Text + " (incomplete)";
        }
    }

    /// <summary>The message a <see cref="Scanner.MessageReceived"/> handler is given.</summary>
    public sealed class MessageReceivedEventArgs : EventArgs
    {
        /// <summary>The message.</summary>
        public Message Message { get; private set; }

        internal MessageReceivedEventArgs(Message message)
        {
            Message = message;
        }
    }

    /// <summary>What a <see cref="Scanner.HandlerFailed"/> handler is given: the exception a
    /// <see cref="Scanner.MessageReceived"/> handler let out, and the message it had (null
    /// when a <see cref="Scanner.Gone"/> or <see cref="Scanner.Back"/> handler let it out).</summary>
    public sealed class HandlerFailedEventArgs : EventArgs
    {
        /// <summary>The exception the handler let out.</summary>
        public Exception Exception { get; private set; }

        /// <summary>The message the handler was given.</summary>
        public Message Message { get; private set; }

        internal HandlerFailedEventArgs(Exception exception, Message message)
        {
            Exception = exception;
            Message = message;
        }
    }
}
