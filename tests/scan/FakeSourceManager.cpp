// A Source Manager for the tests, loaded by the kit like the real one. It plays one scripted
// source and writes every call it receives to a trace file.
//
// QUILTMARK_FAKE_DSM_SCRIPT: words joined by '+'. One scenario:
//   one, three, topdown, notdib  a transfer of 1, 3, 1 (top-down), 1 (not a packed DIB) images
//   fail, cancel                 one transfer that fails or is cancelled, then the user closes
//   closedialog                  the user closes the source's dialog without scanning
//   idle                         the source's dialog stays open until the kit closes it
//   refuse, nosource             opening the source fails (sources installed, or none)
//   old                          a Source Manager of the TWAIN 1 generation
//   dsmfail                      opening the Source Manager fails
// and modifiers: inline (notices are sent from inside the call instead of from a thread of the
// source's own), callback1 (only the first-generation callback), checkstatus (enabling the
// source answers TWRC_CHECKSTATUS).
// QUILTMARK_FAKE_DSM_TRACE: the file that receives "T <triplet>" for every call and
// "I <key>=<value>" for what the call carried; "I error=..." marks a protocol violation.

#include "FakeScanImages.h"
#include "scan/TwainTypes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace qm::twain;

namespace {

// Written into the application's identity on opening. DSM_Entry() expects it back in every later
// call.
constexpr TW_UINT32 AppId = 7;
// The installed sources count up from here: 101 and 102.
constexpr TW_UINT32 FirstSourceId = 101;

// Joined when the library is unloaded, so a test that stops half-way does not leave the
// source's thread running into unmapped code.
struct Notifier {
    std::thread thread;
    ~Notifier()
    {
        // Destroying a std::thread that is still joinable ends the process, so the join is needed
        // even when the notice has long been delivered.
        if (thread.joinable()) thread.join();
    }
};

// All the state of the fake. Each load of the library starts it afresh, while closing the Source
// Manager does not reset it.
struct Fake {
    std::string script;
    bool sourceOpen = false;
    bool enabled = false;
    // Images still to be ended by the kit. Enabling the source sets it, and each ended transfer
    // takes one off.
    int pending = 0;
    // Index of the next image to deliver. Enabling the source again does not reset it.
    int sent = 0;
    std::size_t listPosition = 0;
    TW_CALLBACKPROC callback = nullptr;
    TW_IDENTITY source{};
    TW_IDENTITY app{};
    // Declared after the script, the callback and the identities, so it is destroyed, and its
    // thread joined, before the script goes away.
    Notifier notifier;
    int liveBlocks = 0;
    int lockedBlocks = 0;
} fake;

// Compares whole words between the plus signs, so in "three+inline" neither "one" nor "in" is
// found. An empty script has no words, and a word nobody asks for has no effect.
bool has(const char* word)
{
    std::stringstream words(fake.script);
    std::string w;
    while (std::getline(words, w, '+'))
        if (w == word) return true;
    return false;
}

// The file is opened and closed for every line, so the lines written so far can be read even if
// the test process stops half-way. Without the variable nothing is recorded.
void trace(const std::string& line)
{
    const char* path = std::getenv("QUILTMARK_FAKE_DSM_TRACE");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

std::string name(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg)
{
    // Codes without a name here appear as hexadecimal, so an unexpected call still shows in the
    // trace instead of vanishing.
    auto hex = [](unsigned v) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%04x", v);
        return std::string(b);
    };
    std::string g = dg == DG_CONTROL ? "DG_CONTROL" : dg == DG_IMAGE ? "DG_IMAGE" : hex(dg);
    std::string d;
    switch (dat) {
    case DAT_PARENT: d = "DAT_PARENT"; break;
    case DAT_IDENTITY: d = "DAT_IDENTITY"; break;
    case DAT_ENTRYPOINT: d = "DAT_ENTRYPOINT"; break;
    case DAT_CALLBACK: d = "DAT_CALLBACK"; break;
    case DAT_CALLBACK2: d = "DAT_CALLBACK2"; break;
    case DAT_USERINTERFACE: d = "DAT_USERINTERFACE"; break;
    case DAT_IMAGENATIVEXFER: d = "DAT_IMAGENATIVEXFER"; break;
    case DAT_PENDINGXFERS: d = "DAT_PENDINGXFERS"; break;
    case DAT_EVENT: d = "DAT_EVENT"; break;
    default: d = hex(dat);
    }
    std::string m;
    switch (msg) {
    case MSG_OPENDSM: m = "MSG_OPENDSM"; break;
    case MSG_CLOSEDSM: m = "MSG_CLOSEDSM"; break;
    case MSG_GET: m = "MSG_GET"; break;
    case MSG_GETDEFAULT: m = "MSG_GETDEFAULT"; break;
    case MSG_GETFIRST: m = "MSG_GETFIRST"; break;
    case MSG_GETNEXT: m = "MSG_GETNEXT"; break;
    case MSG_SET: m = "MSG_SET"; break;
    case MSG_RESET: m = "MSG_RESET"; break;
    case MSG_USERSELECT: m = "MSG_USERSELECT"; break;
    case MSG_OPENDS: m = "MSG_OPENDS"; break;
    case MSG_CLOSEDS: m = "MSG_CLOSEDS"; break;
    case MSG_REGISTER_CALLBACK: m = "MSG_REGISTER_CALLBACK"; break;
    case MSG_ENABLEDS: m = "MSG_ENABLEDS"; break;
    case MSG_DISABLEDS: m = "MSG_DISABLEDS"; break;
    case MSG_ENDXFER: m = "MSG_ENDXFER"; break;
    case MSG_PROCESSEVENT: m = "MSG_PROCESSEVENT"; break;
    default: m = hex(msg);
    }
    return g + "/" + d + "/" + m;
}

std::vector<TW_IDENTITY> installedSources()
{
    // An empty list makes asking for the default fail, the listing end at once and every opening
    // fail.
    if (has("nosource")) return {};
    const char* names[][3] = {{"Flatbed A", "Acme", "Flatbeds"}, {"Camera B", "Bolt", "Cameras"}};
    std::vector<TW_IDENTITY> list;
    for (int i = 0; i < 2; ++i) {
        // Fields not set below stay zero, which gives the same identity on every call.
        TW_IDENTITY id{};
        id.Id = FirstSourceId + TW_UINT32(i);
        id.Version.MajorNum = 2;
        setText(id.Version.Info, i == 0 ? "2.0 flatbed" : "2.1 camera");
        id.ProtocolMajor = 2;
        id.ProtocolMinor = 4;
        // DF_DS2 declares a source of the TWAIN 2 generation.
        id.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
        setText(id.ProductName, names[i][0]);
        setText(id.Manufacturer, names[i][1]);
        setText(id.ProductFamily, names[i][2]);
        list.push_back(id);
    }
    return list;
}

// The Source Manager's default source: the second one installed.
constexpr std::size_t DefaultSource = 1;

// The handle is the address of the block itself, which is why locking can return it unchanged.
// calloc clears the block, and makeImage() relies on that for the header fields it does not write.
TW_HANDLE memAllocate(TW_UINT32 size)
{
    ++fake.liveBlocks;
    return std::calloc(size, 1);
}
void memFree(TW_HANDLE handle)
{
    // Freeing null changes nothing, so it must not lower the count either.
    if (!handle) return;
    --fake.liveBlocks;
    std::free(handle);
}
// Each lock needs its own unlock. Both counters are reported when the Source Manager closes, and
// the fixture expects zero for each.
TW_MEMREF memLock(TW_HANDLE handle)
{
    ++fake.lockedBlocks;
    return handle;
}
void memUnlock(TW_HANDLE) { --fake.lockedBlocks; }

// A joined thread is no longer joinable, so calling this again does nothing. It must not run on
// the notifier's own thread, which would be waiting for itself; calls that lead here have to come
// from another thread than the callback's.
void joinNotifier()
{
    if (fake.notifier.thread.joinable()) fake.notifier.thread.join();
}

// Sends a notice to the callback, either within the current call or a little later from a thread.
void notify(TW_UINT16 msg)
{
    // Nobody is there to be told, so the slip goes into the trace, where the fixture's check for
    // errors finds it.
    if (!fake.callback) {
        trace("I error=notice without callback");
        return;
    }
    // The kit receives the notice while its own call into DSM_Entry() has not returned yet.
    if (has("inline")) {
        fake.callback(&fake.source, &fake.app, DG_CONTROL, DAT_NULL, msg, nullptr);
        return;
    }
    // Assigning to a thread object that is still joinable would end the process, so the previous
    // notice is finished first.
    joinNotifier();
    // The callback is copied into the thread, so registering another one later does not change who
    // gets this notice.
    fake.notifier.thread = std::thread([msg, callback = fake.callback] {
        // The pause gives the call that caused the notice time to return first.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        callback(&fake.source, &fake.app, DG_CONTROL, DAT_NULL, msg, nullptr);
    });
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    // Shifting writes the low byte first whatever the byte order of the machine. The value 40
    // becomes 40, 0, 0, 0.
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// A 24-bit packed DIB of the image with this index.
TW_HANDLE makeImage(int index)
{
    const int w = fakescan::width(index), h = fakescan::height(index);
    const bool topDown = has("topdown");
    // Rows are rounded up to a multiple of four. Image 0 is 3 pixels wide: 9 bytes, plus 3, with
    // the low two bits cleared, gives 12.
    const std::size_t rowBytes = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    // A 40-byte header with the pixels directly behind it. For image 0 that is 40 + 12 * 2 = 64
    // bytes.
    auto* p = static_cast<std::uint8_t*>(memAllocate(TW_UINT32(40 + rowBytes * std::size_t(h))));
    // A packed DIB starts with the size of its header. For notdib this number alone is wrong, and
    // the rest of the block is still a full image.
    put32(p, has("notdib") ? 12 : 40);
    put32(p + 4, std::uint32_t(w));
    // A negative height marks rows stored from the top down; -2 is stored as 0xFFFFFFFE.
    put32(p + 8, std::uint32_t(topDown ? -h : h));
    // The planes and the bit depth are 16-bit fields. Their high bytes are zero because the block
    // was cleared.
    p[12] = 1;
    p[14] = 24;
    for (int y = 0; y < h; ++y) {
        // Stored bottom up, row 0 of a picture two rows high goes to place 2 - 1 - 0 = 1.
        std::uint8_t* row = p + 40 + std::size_t(topDown ? y : h - 1 - y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            const qm::Color c = fakescan::pixel(index, x, y);
            // A DIB keeps the channels in the order blue, green, red.
            row[3 * x] = std::uint8_t(qm::blueOf(c));
            row[3 * x + 1] = std::uint8_t(qm::greenOf(c));
            row[3 * x + 2] = std::uint8_t(qm::redOf(c));
        }
    }
    // The block now belongs to the kit. Unless it is freed through memFree(), it is still counted
    // as live at closing.
    return p;
}

// The first match decides, so "three" wins if a script also holds a word for one image. 0 means
// that no transfer is offered.
int imagesToSend()
{
    if (has("three")) return 3;
    if (has("one") || has("topdown") || has("notdib") || has("fail") || has("cancel")) return 1;
    return 0;
}

// Puts an identity on one line for the trace, the groups as eight hexadecimal digits.
std::string identityText(const TW_IDENTITY& id)
{
    char groups[16];
    std::snprintf(groups, sizeof groups, "0x%08x", id.SupportedGroups);
    return std::to_string(id.Id) + " " + std::to_string(id.Version.MajorNum) + "." +
           std::to_string(id.Version.MinorNum) + " " + std::to_string(id.Version.Language) + " " +
           std::to_string(id.Version.Country) + " " + textOf(id.Version.Info) + " " + std::to_string(id.ProtocolMajor) +
           "." + std::to_string(id.ProtocolMinor) + " " + groups + " " + textOf(id.Manufacturer) + "/" +
           textOf(id.ProductFamily) + "/" + textOf(id.ProductName);
}

// Handles the calls addressed to the Source Manager itself, that is, those without a destination.
TW_UINT16 controlSourceManager(TW_IDENTITY* origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    if (dat == DAT_PARENT && msg == MSG_OPENDSM) {
        // The script is read at every opening, so a test can change it between two operations.
        const char* script = std::getenv("QUILTMARK_FAKE_DSM_SCRIPT");
        fake.script = script ? script : "";
        // Recorded before the opening can fail, so a test sees the application's identity even
        // with dsmfail.
        trace("I app=" + identityText(*origin));
        trace(std::string("I parent=") + (data && *static_cast<TW_HANDLE*>(data) ? "set" : "none"));
        if (has("dsmfail")) return TWRC_FAILURE;
        origin->Id = AppId;
        // This flag tells the application that the Source Manager is of the second generation and
        // offers an entry point with memory functions.
        if (!has("old")) origin->SupportedGroups |= DF_DSM2;
        // Copied after the id and the flag are set, because this copy is what the callback
        // receives as destination.
        fake.app = *origin;
        return TWRC_SUCCESS;
    }
    if (dat == DAT_PARENT && msg == MSG_CLOSEDSM) {
        // A notice still under way is waited for first, so it cannot change the block counts while
        // they are written.
        joinNotifier();
        trace("I blocks=" + std::to_string(fake.liveBlocks) + " locked=" + std::to_string(fake.lockedBlocks));
        return TWRC_SUCCESS;
    }
    if (dat == DAT_ENTRYPOINT && msg == MSG_GET) {
        if (has("old")) return TWRC_FAILURE;
        auto* entry = static_cast<TW_ENTRYPOINT*>(data);
        // The caller has to fill in the size of the structure before the call.
        if (entry->Size != sizeof(TW_ENTRYPOINT)) trace("I error=entry point size");
        entry->DSM_Entry = nullptr;
        entry->DSM_MemAllocate = memAllocate;
        entry->DSM_MemFree = memFree;
        entry->DSM_MemLock = memLock;
        entry->DSM_MemUnlock = memUnlock;
        return TWRC_SUCCESS;
    }
    if (dat != DAT_IDENTITY) return TWRC_FAILURE;
    auto* id = static_cast<TW_IDENTITY*>(data);
    const std::vector<TW_IDENTITY> sources = installedSources();
    switch (msg) {
    case MSG_GETDEFAULT:
        if (sources.empty()) return TWRC_FAILURE;
        *id = sources[DefaultSource];
        return TWRC_SUCCESS;
    // Starting the list is rewinding it and then taking the next entry: 101, then 102, then the
    // end of the list.
    case MSG_GETFIRST: fake.listPosition = 0; [[fallthrough]];
    case MSG_GETNEXT:
        if (fake.listPosition >= sources.size()) return TWRC_ENDOFLIST;
        *id = sources[fake.listPosition++];
        return TWRC_SUCCESS;
    case MSG_SET: trace("I set=" + std::to_string(id->Id) + " " + textOf(id->ProductName)); return TWRC_SUCCESS;
    case MSG_OPENDS:
        // Records the source that was asked for. The answer below is the default source, id 102,
        // whatever the request was.
        trace("I opends=" + std::to_string(id->Id) + " '" + textOf(id->ProductName) + "'");
        if (sources.empty() || has("refuse")) return TWRC_FAILURE;
        *id = sources[DefaultSource];
        // Kept as the open source. Later calls are checked against its id, and notices name it as
        // their origin.
        fake.source = *id;
        fake.sourceOpen = true;
        return TWRC_SUCCESS;
    case MSG_CLOSEDS:
        // After this no notice can arrive from a source that is already closed.
        joinNotifier();
        if (!fake.sourceOpen || id->Id != fake.source.Id) trace("I error=closing a source not open");
        fake.sourceOpen = false;
        return TWRC_SUCCESS;
    default: return TWRC_FAILURE;
    }
}

TW_UINT16 controlSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    if (dg == DG_CONTROL && dat == DAT_CALLBACK2 && msg == MSG_REGISTER_CALLBACK) {
        // Refusing the newer registration leaves the kit the first-generation one below.
        if (has("callback1")) return TWRC_FAILURE;
        fake.callback = reinterpret_cast<TW_CALLBACKPROC>(static_cast<TW_CALLBACK2*>(data)->CallBackProc);
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_CALLBACK && msg == MSG_REGISTER_CALLBACK) {
        fake.callback = reinterpret_cast<TW_CALLBACKPROC>(static_cast<TW_CALLBACK*>(data)->CallBackProc);
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS) {
        const auto* ui = static_cast<TW_USERINTERFACE*>(data);
        trace("I ui=show " + std::to_string(ui->ShowUI) + " modal " + std::to_string(ui->ModalUI) + " parent " +
              (ui->hParent ? "set" : "none"));
        // Without a callback there is no way to report an image or a closed dialog, so enabling
        // fails.
        if (!fake.callback) return TWRC_FAILURE;
        // This and the pending count must be set before the notice goes out. With inline the kit
        // may ask for the image from inside it, and the transfer below checks both.
        fake.enabled = true;
        fake.pending = imagesToSend();
        // With idle no notice is sent at all, so the kit has to close the dialog itself.
        if (fake.pending > 0) notify(MSG_XFERREADY);
        else if (!has("idle")) notify(MSG_CLOSEDSREQ);
        // The notice has been given in either case; just the return code differs.
        return has("checkstatus") ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE && msg == MSG_DISABLEDS) {
        // Waits for a notice still on its way before the source counts as disabled.
        joinNotifier();
        if (!fake.enabled) trace("I error=disabling a source not enabled");
        fake.enabled = false;
        return TWRC_SUCCESS;
    }
    if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) {
        if (!fake.enabled || fake.pending <= 0) {
            trace("I error=transfer not ready");
            return TWRC_FAILURE;
        }
        // A failed or cancelled transfer leaves the pending count alone. The kit still has to end
        // it, and that leads to the closing notice.
        if (has("fail")) return TWRC_FAILURE;
        if (has("cancel")) return TWRC_CANCEL;
        *static_cast<TW_HANDLE*>(data) = makeImage(fake.sent++);
        return TWRC_XFERDONE;
    }
    if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS && (msg == MSG_ENDXFER || msg == MSG_RESET)) {
        // With three images, ending the transfers one by one counts 2, 1, 0, while a reset drops
        // the rest at once.
        fake.pending = msg == MSG_RESET ? 0 : fake.pending - 1;
        // The count tells the kit whether another image waits.
        static_cast<TW_PENDINGXFERS*>(data)->Count = TW_UINT16(fake.pending);
        // With nothing left to scan the user closes the dialog; a kit that already has its
        // image has stopped listening by then.
        if (fake.pending == 0) notify(MSG_CLOSEDSREQ);
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}

}  // namespace

// C linkage keeps the plain name, and default visibility exports it even when the library is built
// with hidden symbols, so dlsym can find it.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest,
                                                                      TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                                      TW_MEMREF data)
{
    // Recorded before any check, so refused calls appear in the trace as well.
    trace("T " + name(dg, dat, msg));
    if (!origin) {
        trace("I error=no origin");
        return TWRC_FAILURE;
    }
    // Opening is exempt from the identity check because the id is handed out by that very call.
    const bool opening = dat == DAT_PARENT && msg == MSG_OPENDSM;
    if (!opening && origin->Id != AppId) trace("I error=application identity changed");
    // A null destination means the Source Manager, and anything else the open source.
    if (!dest) return controlSourceManager(origin, dat, msg, data);
    // The slip is recorded but the call still goes ahead, so the rest of the exchange can be seen
    // in the trace.
    if (!fake.sourceOpen || dest->Id != fake.source.Id) trace("I error=source operation without open source");
    return controlSource(dg, dat, msg, data);
}
