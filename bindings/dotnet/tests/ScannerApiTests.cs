using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using System.Threading;
using NUnit.Framework;

namespace Scanwire.Tests
{
    // Scanners opened through the scanner API (scanwire-scanners): the list,
    // several at once beside one of the seven exports, each message's
    // symbology, and the scanner's going and coming back as events in order.
    [TestFixture]
    public class ScannerApiTests
    {
        private static readonly TimeSpan Patience = TimeSpan.FromSeconds(10);

        private readonly List<Simulator> sims = new List<Simulator>();

        [TearDown]
        public void StopSimulators()
        {
            foreach (var sim in sims)
                sim.Dispose();
            sims.Clear();
        }

        // Product IDs apart from the other fixtures' (offset 0).
        private Simulator Start(int productOffset, string options = "")
        {
            var sim = new Simulator(productOffset, options);
            sims.Add(sim);
            return sim;
        }

        // A list opens each virtual scanner briefly, so one that another
        // process's list holds at that moment is listed as Unknown: asked again.
        private static ScannerInfo Listed(Simulator sim, ScannerProtocol protocol)
        {
            for (var attempt = 0; attempt < 20; ++attempt)
            {
                var found = Scanner.List().FirstOrDefault(
                    s => s.VendorId == Simulator.VendorId && s.ProductId == sim.ProductId && s.Protocol == protocol);
                if (found != null)
                    return found;
                Thread.Sleep(100);
            }
            Assert.Fail("the list shows no {0} scanner {1:x4}:{2:x4}: {3}", protocol, Simulator.VendorId, sim.ProductId,
                string.Join("; ", Scanner.List().Select(s => s.ToString()).ToArray()));
            return null;
        }

        // "scan CODE" or "gone"/"back", in the order raised.
        private static void Record(Scanner scanner, BlockingCollection<string> seen)
        {
            scanner.MessageReceived += (sender, e) =>
                seen.Add((e.Message.Complete ? "scan " : "cut ") + e.Message.Symbology + e.Message.Text);
            scanner.Gone += (sender, e) => seen.Add("gone");
            scanner.Back += (sender, e) => seen.Add("back");
        }

        private static List<string> Take(BlockingCollection<string> seen, int count)
        {
            var taken = new List<string>();
            string item;
            while (taken.Count < count && seen.TryTake(out item, Patience))
                taken.Add(item);
            return taken;
        }

        [Test]
        public void TheListShowsEachScannerWithItsProtocolAndAPathThatOpens()
        {
            var kit = Start(1);
            var pos = Start(2, "--protocol hid-pos --symbology ]E0");
            var listedKit = Listed(kit, ScannerProtocol.Kit);
            var listedPos = Listed(pos, ScannerProtocol.HidPointOfSale);
            foreach (var info in new[] { listedKit, listedPos })
            {
                Assert.IsTrue(info.IsVirtual, info.ToString());
                Assert.IsTrue(info.MayOpen, info.ToString());
                StringAssert.Contains(string.Format("vid_{0:x4}&pid_{1:x4}", info.VendorId, info.ProductId),
                    info.Path.ToLowerInvariant());
            }
            Assert.AreNotEqual(listedKit.Path, listedPos.Path);
            using (var scanner = Scanner.OpenPath(listedPos.Path))
            {
                Assert.AreEqual(pos.ProductId, scanner.ProductId);
                var seen = new BlockingCollection<string>();
                Record(scanner, seen);
                pos.Tell("scan 4006381333931");
                CollectionAssert.AreEqual(new[] { "scan ]E04006381333931" }, Take(seen, 1));
            }
        }

        // Two through the scanner API and one through the seven exports, all
        // at once: each gets its own codes, in order, and only the
        // point-of-sale scanner's carry a symbology.
        [Test]
        public void SeveralScannersStreamTheirOwnCodesInOrderBesideOneOfTheSevenExports()
        {
            var kit = Start(3);
            var pos = Start(4, "--protocol hid-pos --symbology ]C1");
            var seven = Start(5);
            using (var kitScanner = Scanner.OpenIds(Simulator.VendorId, kit.ProductId))
            using (var posScanner = Scanner.OpenPath(Listed(pos, ScannerProtocol.HidPointOfSale).Path))
            using (var sevenScanner = Scanner.Open(Simulator.VendorId, seven.ProductId))
            {
                var kitSeen = new BlockingCollection<string>();
                Record(kitScanner, kitSeen);
                const int Codes = 50;
                for (var i = 0; i < Codes; ++i)
                {
                    kit.Tell("scan kit " + i);
                    pos.Tell("scan pos " + i);
                    seven.Tell("scan seven " + i);
                }
                var kitCodes = Take(kitSeen, Codes);
                var posCodes = posScanner.Messages(Patience).Take(Codes).Select(m => m.Symbology + m.Text).ToList();
                var sevenCodes = sevenScanner.Messages(Patience).Take(Codes).Select(m => m.Symbology + m.Text).ToList();
                CollectionAssert.AreEqual(Enumerable.Range(0, Codes).Select(i => "scan kit " + i), kitCodes);
                CollectionAssert.AreEqual(Enumerable.Range(0, Codes).Select(i => "]C1pos " + i), posCodes);
                CollectionAssert.AreEqual(Enumerable.Range(0, Codes).Select(i => "seven " + i), sevenCodes);

                // Each asks its own scanner; the point-of-sale one has no serial number.
                CollectionAssert.AreEqual(Simulator.Serial, kitScanner.SerialNumber());
                CollectionAssert.AreEqual(Simulator.Serial, sevenScanner.SerialNumber());
                var refused = Assert.Throws<ScanwireException>(() => posScanner.SerialNumber());
                StringAssert.Contains("no command channel", refused.Message);
                Assert.IsTrue(posScanner.CheckConnection());

                // Each has its own time-out.
                kitScanner.ReceiveTimeOut = TimeSpan.FromMilliseconds(700);
                Assert.AreEqual(TimeSpan.FromMilliseconds(700), kitScanner.ReceiveTimeOut);
                Assert.AreEqual(Scanner.DefaultReceiveTimeOut, posScanner.ReceiveTimeOut);

                kitScanner.Write(Encoding.ASCII.GetBytes("hi"));
                kit.WaitFor("command 6869");
                Assert.Throws<ScanwireException>(() => posScanner.Write(new byte[] { 1 }));
            }
        }

        // The same keys typed by a scanner set to us and to de (Y and Z
        // change places, the key right of 0 is ß); a name the system does
        // not have changes nothing; the seven exports' scanner takes none.
        [Test]
        public void AKeyboardScannerTypesByTheLayoutItIsSetTo()
        {
            var sim = Start(8, "--protocol keyboard");
            using (var scanner = Scanner.OpenIds(Simulator.VendorId, sim.ProductId))
            {
                var seen = new BlockingCollection<string>();
                Record(scanner, seen);
                sim.Tell("scan yz-1");
                CollectionAssert.AreEqual(new[] { "scan yz-1" }, Take(seen, 1));
                scanner.SetKeyboardLayout("de");
                sim.Tell("scan yz-1");
                CollectionAssert.AreEqual(new[] { "scan zy\u00df1" }, Take(seen, 1));
                var refused = Assert.Throws<ScanwireException>(() => scanner.SetKeyboardLayout("no-such-layout"));
                StringAssert.Contains("no such keyboard layout", refused.Message);
                sim.Tell("scan y");
                CollectionAssert.AreEqual(new[] { "scan z" }, Take(seen, 1));
            }
        }

        [Test]
        public void GoneAndBackComeInOrderAroundTheScanTheUnplugCut()
        {
            var sim = Start(6);
            using (var scanner = Scanner.OpenIds(Simulator.VendorId, sim.ProductId))
            {
                scanner.ReceiveTimeOut = Scanner.MaxReceiveTimeOut;  // only the unplug may cut it
                var seen = new BlockingCollection<string>();
                Record(scanner, seen);
                sim.Tell("scan before");
                // The first of two reports ("first half", more to follow), then the plug is pulled.
                sim.Tell("report 020A5D5131" + Simulator.Hex(Encoding.ASCII.GetBytes("first half")) +
                    new string('0', 2 * (61 - 15)) + "515101");
                sim.Tell("unplug");
                CollectionAssert.AreEqual(new[] { "scan before", "cut first half", "gone" }, Take(seen, 3));
                Assert.IsFalse(scanner.CheckConnection());
                var refused = Assert.Throws<ScanwireException>(() => scanner.Write(new byte[] { 1 }));
                StringAssert.Contains("gone", refused.Message);

                sim.Tell("plug");
                CollectionAssert.AreEqual(new[] { "back" }, Take(seen, 1));
                sim.Tell("scan after");
                CollectionAssert.AreEqual(new[] { "scan after" }, Take(seen, 1));
                Assert.IsTrue(scanner.CheckConnection());
            }
        }

        // A Gone handler runs through the context given at open, as the
        // message handlers do, and may dispose its scanner there.
        [Test]
        public void AGoneHandlerRunsThroughTheOpenContextAndMayDisposeTheScanner()
        {
            var sim = Start(7);
            using (var context = new SingleThreadContext())
            {
                var scanner = Scanner.OpenIds(Simulator.VendorId, sim.ProductId, context);
                var ranOn = new BlockingCollection<int>();
                scanner.Gone += (sender, e) => {
                    ranOn.Add(Thread.CurrentThread.ManagedThreadId);
                    ((Scanner)sender).Dispose();
                };
                sim.Tell("unplug");
                int thread;
                Assert.IsTrue(ranOn.TryTake(out thread, Patience), "no Gone");
                Assert.AreEqual(context.ManagedThreadId, thread);
                Assert.Throws<ObjectDisposedException>(() => scanner.Write(new byte[] { 1 }));
                sim.Tell("plug");
                Assert.IsFalse(ranOn.TryTake(out thread, TimeSpan.FromMilliseconds(300)), "an event after Dispose");
            }
        }

        [Test]
        public void FailedOpensSayWhyFromTheLibrary()
        {
            var absent = (ushort)((System.Diagnostics.Process.GetCurrentProcess().Id + 8) & 0xFFFF);
            var notFound = Assert.Throws<ScanwireException>(() => Scanner.OpenIds(Simulator.VendorId, absent));
            StringAssert.StartsWith(string.Format("OpenIds(0x{0:x4}, 0x{1:x4}) failed: no such scanner attached", Simulator.VendorId, absent),
                notFound.Message);
            StringAssert.Contains(string.Format("vid_{0:x4}&pid_{1:x4}", Simulator.VendorId, absent), notFound.Message);
            var noIds = Assert.Throws<ScanwireException>(() => Scanner.OpenPath("/nowhere"));
            StringAssert.Contains("carries no vid_xxxx&pid_xxxx", noIds.Message);
            Assert.Throws<ArgumentNullException>(() => Scanner.OpenPath(null));
        }
    }
}
