using System;
using System.Collections.Concurrent;
using System.Diagnostics;
using System.IO;
using System.Text;
using NUnit.Framework;

namespace Scanwire.Tests
{
    // A scanwire-sim of the test's own; SCANWIRE_SIM names the program.
    internal sealed class Simulator : IDisposable
    {
        // IDs of these tests' own, so that parallel tests' scanners never match.
        public const ushort VendorId = 0xF5C8;
        public static readonly byte[] Serial = Encoding.ASCII.GetBytes("CS-SIM-000000001");

        public readonly ushort ProductId;

        private readonly Process process;
        private readonly StreamWriter input;
        private readonly BlockingCollection<string> lines = new BlockingCollection<string>();

        public Simulator()
            : this(0, "")
        {
        }

        // A scanner of its own for each `productOffset`, the product ID this
        // process's plus it; `options` for scanwire-sim (--protocol hid-pos...).
        public Simulator(int productOffset, string options)
        {
            ProductId = (ushort)((Process.GetCurrentProcess().Id + productOffset) & 0xFFFF);
            var program = Environment.GetEnvironmentVariable("SCANWIRE_SIM");
            Assert.IsNotNull(program, "SCANWIRE_SIM names the scanwire-sim program");
            var start = new ProcessStartInfo(program, string.Format("--vid {0:X4} --pid {1:X4} --serial {2} {3}",
                VendorId, ProductId, Hex(Serial), options))
            {
                UseShellExecute = false,
                RedirectStandardInput = true,
                RedirectStandardOutput = true,
            };
            process = Process.Start(start);
            input = new StreamWriter(process.StandardInput.BaseStream, new UTF8Encoding(false)) { AutoFlush = true };
            process.OutputDataReceived += (sender, line) => { if (line.Data != null) lines.Add(line.Data); };
            process.BeginOutputReadLine();
            WaitFor("ready");
        }

        // Upper-case hex without blanks, as the simulator prints and takes bytes.
        public static string Hex(byte[] bytes)
        {
            return BitConverter.ToString(bytes).Replace("-", "");
        }

        public void Tell(string command)
        {
            input.Write(command + "\n");
        }

        // The first line from now on that starts with `prefix`.
        public string WaitFor(string prefix)
        {
            string line;
            while (lines.TryTake(out line, TimeSpan.FromSeconds(10)))
                if (line.StartsWith(prefix, StringComparison.Ordinal))
                    return line;
            Assert.Fail("scanwire-sim printed no line starting with '{0}' within 10 s", prefix);
            return null;
        }

        public void Dispose()
        {
            Tell("quit");
            if (!process.WaitForExit(10000))
                process.Kill();
            process.Dispose();
        }
    }
}
