// A program that hangs the ways a scan test can, for the scan watchdog's test:
//
//   hang_probe exit STATUS             ends at once with STATUS
//   hang_probe sane-reading [MARKER]   waits in sane_read for a scan the test backend sends
//                                      slowly enough never to end; with MARKER, only when that
//                                      file is not there yet (it is made first)
//   hang_probe stops-reading           starts the same scan, then hangs in our task thread (a
//                                      task waits for its own end while the main thread waits
//                                      for it), which leaves SANE's reader waiting to write
//
// Every run appends a line to the file HANG_PROBE_RUNS names, so that the test can count them.
#include "scan/SaneLibrary.h"
#include "scan/TaskThread.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qm;
using namespace qm::sane;

// The scan of the test device, started; null when SANE does not start it.
struct Scan {
    std::unique_ptr<SaneLibrary> sane;
    SANE_Handle handle = nullptr;
};

Scan startScan()
{
    Scan scan{SaneLibrary::load(saneLibraryCandidates())};
    SANE_Status status = scan.sane ? scan.sane->init() : SANE_STATUS_INVAL;
    if (status == SANE_STATUS_GOOD) status = scan.sane->open("test:0", &scan.handle);
    if (status == SANE_STATUS_GOOD) status = scan.sane->start(scan.handle);
    if (status != SANE_STATUS_GOOD) {
        std::cerr << "hang_probe: SANE does not start the scan\n";
        std::exit(1);
    }
    return scan;
}

SANE_Status readSome(Scan& scan)
{
    std::vector<SANE_Byte> buffer(4096);
    SANE_Int length = 0;
    return scan.sane->read(scan.handle, buffer.data(), SANE_Int(buffer.size()), &length);
}

int readScanForEver()
{
    Scan scan = startScan();
    SANE_Status status = SANE_STATUS_GOOD;
    while (status == SANE_STATUS_GOOD) status = readSome(scan);
    std::cerr << "hang_probe: the scan ended: " << scan.sane->statusText(status) << "\n";
    return 1;
}

int stopReading()
{
    Scan scan = startScan();
    readSome(scan);
    TaskThread thread;
    thread.start([&thread] { thread.wait(); });
    thread.wait();
    std::cerr << "hang_probe: the task returned\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* runs = std::getenv("HANG_PROBE_RUNS")) std::ofstream(runs, std::ios::app) << "run\n";
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
    if (mode == "sane-reading" && argc <= 3) {
        if (argc == 3) {
            if (std::filesystem::exists(argv[2])) return 0;
            std::ofstream(argv[2]) << "hung once\n";
        }
        return readScanForEver();
    }
    if (mode == "stops-reading" && argc == 2) return stopReading();
    std::cerr << "usage: hang_probe exit STATUS | sane-reading [MARKER] | stops-reading\n";
    return 2;
}
