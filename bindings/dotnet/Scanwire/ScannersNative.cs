using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Scanwire
{
    /// <summary>The scanner API of scanwire_scanners.h: any number of scanners, each a handle.</summary>
    internal static class ScannersNative
    {
        // scanwire-scanners.dll on Windows, a name no managed assembly of
        // ours has; Scanwire.Net.dll.config maps it to libscanwire-scanners.so.0
        // for Mono, NativeLibraryLocator for .NET on Linux.
        internal const string Library = "scanwire-scanners";

        internal const int Ok = 0;                  // SWS_OK
        internal const int ErrorHandle = 2;         // SWS_ERROR_HANDLE
        internal const int ErrorNoCommandChannel = 6;
        internal const int ErrorGone = 7;
        internal const int ErrorTimedOut = 8;
        internal const int ErrorClosed = 9;

        internal const int EventScan = 0;  // SWS_EVENT_SCAN
        internal const int EventGone = 1;
        internal const int EventBack = 2;

        // void (SWS_CALL*)(void* context, const sws_event* event); SWS_CALL is cdecl.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate void EventHandler(IntPtr context, IntPtr sws_event);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr sws_status_text(int status);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr sws_last_failure();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int sws_list(out IntPtr list);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern UIntPtr sws_list_count(IntPtr list);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr sws_list_at(IntPtr list, UIntPtr index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void sws_list_free(IntPtr list);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int sws_open_ids(int vid, int pid, EventHandler handler, IntPtr context, out uint scanner);

        // The path as UTF-8 bytes with their zero: the marshaller's ANSI would be the code page on Windows.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int sws_open_path(byte[] path, EventHandler handler, IntPtr context, out uint scanner);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int sws_close(uint scanner);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int sws_write(uint scanner, byte[] data, UIntPtr len);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int sws_serial_number(uint scanner, [Out] byte[] sn);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int sws_connected(uint scanner);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int sws_set_receive_timeout(uint scanner, int ms);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int sws_set_keyboard_layout(uint scanner, byte[] layout);

        /// <summary>A zero-terminated UTF-8 text of the library's; "" for NULL.</summary>
        internal static string Utf8At(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return "";
            var length = 0;
            while (Marshal.ReadByte(text, length) != 0)
                ++length;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        internal static byte[] Utf8Z(string text)
        {
            var bytes = Encoding.UTF8.GetBytes(text);
            Array.Resize(ref bytes, bytes.Length + 1);
            return bytes;
        }

        /// <summary>"not found: open: vid_f5ca&amp;pid_5c01: ...": the status's text and the
        /// library's reason for this thread's last failure.</summary>
        internal static string Why(int status)
        {
            var text = Utf8At(sws_status_text(status));
            var detail = Utf8At(sws_last_failure());
            return detail.Length == 0 ? text : text + ": " + detail;
        }

        // The fields of sws_event, read by offset so that no runtime's idea
        // of a struct's packing comes into it: kind, scanner, then the data
        // pointer, the length, complete and the symbology's four bytes.
        internal static int EventKind(IntPtr e)
        {
            return Marshal.ReadInt32(e, 0);
        }

        internal static Message ScanOf(IntPtr e)
        {
            var pointer = IntPtr.Size;
            var data = Marshal.ReadIntPtr(e, 8);
            var length = Marshal.ReadInt32(e, 8 + pointer);
            var complete = Marshal.ReadInt32(e, 12 + pointer) != 0;
            var symbology = new StringBuilder();
            for (var i = 0; i < 3; ++i)
            {
                var c = Marshal.ReadByte(e, 16 + pointer + i);
                if (c == 0)
                    break;
                symbology.Append((char)c);
            }
            var bytes = new byte[length];
            Marshal.Copy(data, bytes, 0, length);  // valid only during the handler
            return new Message(bytes, complete, symbology.ToString());
        }

        // The fields of sws_device_info: path, vid, pid, protocol, then the
        // three texts (aligned to a pointer), may_open and is_virtual.
        internal static ScannerInfo InfoAt(IntPtr info)
        {
            var pointer = IntPtr.Size;
            var texts = (pointer + 8 + pointer - 1) / pointer * pointer;
            return new ScannerInfo(
                Utf8At(Marshal.ReadIntPtr(info, 0)),
                (ushort)Marshal.ReadInt16(info, pointer),
                (ushort)Marshal.ReadInt16(info, pointer + 2),
                (ScannerProtocol)Marshal.ReadInt32(info, pointer + 4),
                Utf8At(Marshal.ReadIntPtr(info, texts)),
                Utf8At(Marshal.ReadIntPtr(info, texts + pointer)),
                Utf8At(Marshal.ReadIntPtr(info, texts + 2 * pointer)),
                Marshal.ReadInt32(info, texts + 3 * pointer) != 0,
                Marshal.ReadInt32(info, texts + 3 * pointer + 4) != 0);
        }
    }
}
