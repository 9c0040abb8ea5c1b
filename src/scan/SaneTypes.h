#pragma once

// Our own declarations of the parts of the SANE C interface (version 1) that the scanner
// backend uses. The library is loaded at run time, so only types and function pointer types
// are needed, never the library's header.

#include <cstdint>

namespace qm::sane {

using SANE_Word = std::int32_t;
using SANE_Bool = SANE_Word;
using SANE_Int = SANE_Word;
using SANE_Byte = unsigned char;
using SANE_Char = char;
using SANE_String_Const = const char*;
using SANE_Handle = void*;
// The C enumerations of the interface, passed as int.
using SANE_Status = int;
using SANE_Frame = int;

inline constexpr SANE_Status SANE_STATUS_GOOD = 0;
inline constexpr SANE_Status SANE_STATUS_UNSUPPORTED = 1;
inline constexpr SANE_Status SANE_STATUS_CANCELLED = 2;
inline constexpr SANE_Status SANE_STATUS_DEVICE_BUSY = 3;
inline constexpr SANE_Status SANE_STATUS_INVAL = 4;
inline constexpr SANE_Status SANE_STATUS_EOF = 5;
inline constexpr SANE_Status SANE_STATUS_JAMMED = 6;
inline constexpr SANE_Status SANE_STATUS_NO_DOCS = 7;
inline constexpr SANE_Status SANE_STATUS_COVER_OPEN = 8;
inline constexpr SANE_Status SANE_STATUS_IO_ERROR = 9;
inline constexpr SANE_Status SANE_STATUS_NO_MEM = 10;
inline constexpr SANE_Status SANE_STATUS_ACCESS_DENIED = 11;

inline constexpr SANE_Frame SANE_FRAME_GRAY = 0;
inline constexpr SANE_Frame SANE_FRAME_RGB = 1;
inline constexpr SANE_Frame SANE_FRAME_RED = 2;
inline constexpr SANE_Frame SANE_FRAME_GREEN = 3;
inline constexpr SANE_Frame SANE_FRAME_BLUE = 4;

struct SANE_Device {
    SANE_String_Const name;
    SANE_String_Const vendor;
    SANE_String_Const model;
    SANE_String_Const type;
};

struct SANE_Parameters {
    SANE_Frame format;
    SANE_Bool last_frame;
    SANE_Int bytes_per_line;
    SANE_Int pixels_per_line;
    SANE_Int lines;  // -1 when the device does not know the height before the end
    SANE_Int depth;
};

static_assert(sizeof(SANE_Device) == 4 * sizeof(void*));
static_assert(sizeof(SANE_Parameters) == 24);

using SANE_Auth_Callback = void (*)(SANE_String_Const resource, SANE_Char* username, SANE_Char* password);

using InitProc = SANE_Status (*)(SANE_Int* version_code, SANE_Auth_Callback authorize);
using ExitProc = void (*)();
using GetDevicesProc = SANE_Status (*)(const SANE_Device*** device_list, SANE_Bool local_only);
using OpenProc = SANE_Status (*)(SANE_String_Const name, SANE_Handle* handle);
using CloseProc = void (*)(SANE_Handle handle);
using GetParametersProc = SANE_Status (*)(SANE_Handle handle, SANE_Parameters* params);
using StartProc = SANE_Status (*)(SANE_Handle handle);
using ReadProc = SANE_Status (*)(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
using CancelProc = void (*)(SANE_Handle handle);
using StrStatusProc = SANE_String_Const (*)(SANE_Status status);

}  // namespace qm::sane
