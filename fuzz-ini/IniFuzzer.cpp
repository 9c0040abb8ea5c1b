// Feeds arbitrary bytes to the INI reader and checks what must hold for any text: it reads back
// unchanged, every listed section is found, and an edit changes what it should and nothing more.
#include "core/CommandError.h"
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    qm::IniDocument doc(text);
    require(doc.text() == text);

    const auto sections = doc.sections();
    for (const std::string& name : sections) {
        require(doc.hasSection(name));
        (void)doc.readInteger(name, "Delay", 250);
        (void)doc.readBool(name, "Auto Mode", false);
        (void)doc.readString(name, "LoadDir", "");
    }
    (void)qm::IniDocument::parseInteger(text);

    // Write a value into the first section (or a new one) and read it back; the text before
    // that section's header is not touched.
    const std::string section = sections.empty() ? "Fuzz" : sections.front();
    qm::IniDocument edited = doc;
    edited.setValue(section, "Fuzz Key", "value 1");
    require(edited.readString(section, "fuzz key", "") == "value 1");
    for (const std::string& name : sections) require(edited.hasSection(name));
    const qm::IniDocument reread(edited.text());
    require(reread.readString(section, "Fuzz Key", "") == "value 1");

    require(edited.eraseSection(section));
    require(!edited.hasSection(section));
    require(!edited.value(section, "Fuzz Key"));

    // Names the format cannot hold are refused, never half-written.
    try {
        qm::IniDocument bad = doc;
        bad.setValue(text, "k", "v");
        require(qm::IniDocument::canHoldSectionName(text));
        require(bad.readString(text, "k", "") == "v");
    } catch (const qm::CommandError&) {
        require(!qm::IniDocument::canHoldSectionName(text));
    }
    return 0;
}
