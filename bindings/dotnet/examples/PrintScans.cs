using System;
using System.Text;
using Scanwire;

static class PrintScans {
    static void Main() {
        using (var scanner = Scanner.Open(0xF5CA, 0x5C01)) {                    // vendor and product ID
            Console.WriteLine(BitConverter.ToString(scanner.SerialNumber()));  // 16 bytes
            scanner.Write(Encoding.ASCII.GetBytes("any bytes"));               // one command
            foreach (var message in scanner.Messages(TimeSpan.FromSeconds(10)))  // until 10 s pass without one
                Console.WriteLine(message);                                    // its text; "(incomplete)" when cut
        }
    }
}
