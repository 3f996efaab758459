using System;
using System.Globalization;
using System.Threading;
using Scanwire;

// A point-of-sale program's first steps: open the scanner, ask its serial
// number, await one scan.
static class App
{
    static int Main(string[] args)
    {
        var vendorId = ushort.Parse(args[0], NumberStyles.HexNumber);
        var productId = ushort.Parse(args[1], NumberStyles.HexNumber);
        using (var scanner = Scanner.Open(vendorId, productId))
        using (var patience = new CancellationTokenSource(TimeSpan.FromSeconds(10)))
        {
            Console.WriteLine("serial " + BitConverter.ToString(scanner.SerialNumber()).Replace("-", ""));
            var scan = scanner.ReceiveAsync(patience.Token);
            Console.WriteLine("waiting");
            Console.WriteLine("scan " + scan.Result);
        }
        return 0;
    }
}
