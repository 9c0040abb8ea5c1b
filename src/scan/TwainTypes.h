/*
 * Defines the binary language the kit and the TWAIN Source Manager speak. A request goes through
 * one entry function as a data group, a data argument type and a message, with a pointer to the
 * structure that belongs to that type, and a return code tells the outcome. A null destination
 * addresses the Source Manager itself, a source's identity addresses that source. Values and
 * layouts are fixed by the TWAIN standard and must not be changed to suit the program. setText and
 * textOf convert between the fixed text fields and ordinary strings.
 */
#pragma once

// Our own declarations of the TWAIN structures, constants and entry points that the kit uses.
// Everything the Source Manager reads or writes is 2-byte packed with fixed-width fields; the
// sizes are checked below so that a layout slip fails the build instead of corrupting memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qm::twain {

using TW_UINT16 = std::uint16_t;
using TW_INT16 = std::int16_t;
using TW_UINT32 = std::uint32_t;
using TW_INT32 = std::int32_t;
using TW_BOOL = std::uint16_t;
using TW_HANDLE = void*;
using TW_MEMREF = void*;
using TW_UINTPTR = std::uintptr_t;

#pragma pack(push, 2)

// Room for 33 characters and a terminator. Being made of chars, it adds no padding wherever it is
// placed.
struct TW_STR32 {
    char text[34];
};

struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

// Packing shows here: SupportedGroups lies at 4 + 42 + 2 + 2 = 50, where natural alignment would
// move it to 52 and shift the names after it.
struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    // Carries DG_ and DF_ bits together and is written by both sides: the kit sets DF_APP2, then
    // looks for DF_DSM2 once the Source Manager is open.
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};

struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    // Follows the two flags directly, at offset 4 even where pointers have 8 bytes.
    TW_HANDLE hParent;
};

struct TW_PENDINGXFERS {
    // Zero means no image is left. Any other value means more to come, including 0xFFFF, which
    // stands for an unknown number.
    TW_UINT16 Count;
    TW_UINT32 EOJ;
};

using TW_CALLBACKPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                      TW_UINT16 msg, TW_MEMREF data);

struct TW_CALLBACK {
    // A function of type TW_CALLBACKPROC, passed as a plain pointer. The cast hides its signature
    // from the compiler, so a mismatch would not be noticed in the build.
    TW_MEMREF CallBackProc;
    TW_UINT32 RefCon;
    TW_INT16 Message;
};

struct TW_CALLBACK2 {
    TW_MEMREF CallBackProc;
    // As wide as a pointer, unlike the 32-bit field of TW_CALLBACK, which is why the two
    // structures differ in size: 18 and 14 bytes with 8-byte pointers.
    TW_UINTPTR RefCon;
    TW_INT16 Message;
};

using DSM_ENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                    TW_UINT16 msg, TW_MEMREF data);
using DSM_MEMALLOCATE = TW_HANDLE (*)(TW_UINT32 size);
using DSM_MEMFREE = void (*)(TW_HANDLE handle);
using DSM_MEMLOCK = TW_MEMREF (*)(TW_HANDLE handle);
using DSM_MEMUNLOCK = void (*)(TW_HANDLE handle);

struct TW_ENTRYPOINT {
    // Filled in by the caller before the request; the function pointers are the answer.
    TW_UINT32 Size;
    DSM_ENTRYPROC DSM_Entry;
    DSM_MEMALLOCATE DSM_MemAllocate;
    DSM_MEMFREE DSM_MemFree;
    DSM_MEMLOCK DSM_MemLock;
    DSM_MEMUNLOCK DSM_MemUnlock;
};

#pragma pack(pop)

static_assert(sizeof(TW_STR32) == 34);
static_assert(sizeof(TW_VERSION) == 42);
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(offsetof(TW_IDENTITY, SupportedGroups) == 50);
static_assert(offsetof(TW_IDENTITY, ProductName) == 122);
// Written with sizeof(void*) so that the checks hold for 32-bit and 64-bit builds alike.
static_assert(sizeof(TW_USERINTERFACE) == 4 + sizeof(void*));
static_assert(sizeof(TW_PENDINGXFERS) == 6);
static_assert(sizeof(TW_CALLBACK) == sizeof(void*) + 6);
static_assert(sizeof(TW_CALLBACK2) == 2 * sizeof(void*) + 2);
static_assert(sizeof(TW_ENTRYPOINT) == 4 + 5 * sizeof(void*));

// Data groups and the flags that share their field.
inline constexpr TW_UINT32 DG_CONTROL = 0x0001;
inline constexpr TW_UINT32 DG_IMAGE = 0x0002;
// The DF_ flags use the high bits, clear of the data groups. The Source Manager announces itself
// with this one, an application with DF_APP2 and a source with DF_DS2.
inline constexpr TW_UINT32 DF_DSM2 = 0x10000000;
inline constexpr TW_UINT32 DF_APP2 = 0x20000000;
inline constexpr TW_UINT32 DF_DS2 = 0x40000000;

// Data argument types.
inline constexpr TW_UINT16 DAT_NULL = 0x0000;
inline constexpr TW_UINT16 DAT_EVENT = 0x0002;
inline constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
inline constexpr TW_UINT16 DAT_PARENT = 0x0004;
inline constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
inline constexpr TW_UINT16 DAT_STATUS = 0x0008;
inline constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
inline constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
inline constexpr TW_UINT16 DAT_CALLBACK2 = 0x0012;
// Goes with DG_IMAGE, while the kit's other requests go with DG_CONTROL.
inline constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
inline constexpr TW_UINT16 DAT_ENTRYPOINT = 0x0403;

// Messages.
inline constexpr TW_UINT16 MSG_NULL = 0x0000;
inline constexpr TW_UINT16 MSG_GET = 0x0001;
inline constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
inline constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
inline constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
inline constexpr TW_UINT16 MSG_SET = 0x0006;
// Drops all the transfers still pending, whereas MSG_ENDXFER finishes just the current one.
inline constexpr TW_UINT16 MSG_RESET = 0x0007;
// This and the next three are notices that come from the source, not requests made by the kit.
inline constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
inline constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
inline constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
inline constexpr TW_UINT16 MSG_DEVICEEVENT = 0x0104;
inline constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
inline constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
inline constexpr TW_UINT16 MSG_OPENDS = 0x0401;
inline constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
inline constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
inline constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
inline constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
inline constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
inline constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
inline constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;

// Return codes.
inline constexpr TW_UINT16 TWRC_SUCCESS = 0;
inline constexpr TW_UINT16 TWRC_FAILURE = 1;
// Done, though not quite as asked. enableSource accepts it by testing for TWRC_FAILURE only.
inline constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
inline constexpr TW_UINT16 TWRC_CANCEL = 3;
inline constexpr TW_UINT16 TWRC_DSEVENT = 4;
inline constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
// A finished image transfer answers with this instead of TWRC_SUCCESS.
inline constexpr TW_UINT16 TWRC_XFERDONE = 6;
inline constexpr TW_UINT16 TWRC_ENDOFLIST = 7;

// Identity values.
inline constexpr TW_UINT16 TWLG_ENGLISH_USA = 13;
inline constexpr TW_UINT16 TWCY_USA = 1;

// Fixed-size text fields hold NUL-terminated text; longer text is cut, and a field that a
// Source Manager filled without a terminator reads up to its end.
inline void setText(TW_STR32& field, std::string_view text)
{
    // Keeps one byte for the terminator: a text of 40 characters is cut to 33.
    const std::size_t n = std::min(text.size(), sizeof field.text - 1);
    // Clearing the whole field supplies the terminator and removes what a longer earlier text left
    // behind.
    std::memset(field.text, 0, sizeof field.text);
    std::memcpy(field.text, text.data(), n);
}

inline std::string textOf(const TW_STR32& field)
{
    // strnlen stops after 34 bytes, so a field without a terminator is not read into its
    // neighbour.
    return std::string(field.text, strnlen(field.text, sizeof field.text));
}

}  // namespace qm::twain
