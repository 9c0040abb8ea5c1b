#include "SaneTestBackend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace scantest {

namespace {

// SANE's configuration reader remembers the folder it was given in sane_init until its module
// is unloaded, and unloading it would leave the leak checker blocks it can no longer name. So
// the library and the test backend stay loaded for the whole test run, and every configuration
// is written into one folder that stays the same.
const std::string& configFolder()
{
    static const std::string folder = [] {
        void* sane = dlopen("libsane.so.1", RTLD_NOW | RTLD_NODELETE);
        Dl_info info{};
        if (sane && dladdr(dlsym(sane, "sane_init"), &info) && info.dli_fname) {
            const std::string backends = std::filesystem::path(info.dli_fname).parent_path().string() + "/sane/";
            dlopen((backends + "libsane-test.so.1").c_str(), RTLD_NOW | RTLD_NODELETE);
        }
        std::string pattern = testing::TempDir() + "sane-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
        static const struct Remove {
            std::string folder;
            ~Remove() { std::filesystem::remove_all(folder); }
        } remove{pattern};
        return pattern;
    }();
    return folder;
}

}  // namespace

SaneTestBackend::SaneTestBackend(const std::map<std::string, std::string>& values) : folder_(configFolder())
{
    std::ofstream(folder_ + "/dll.conf") << "test\n";
    std::ifstream in(SANE_TEST_CONF);
    std::ofstream out(folder_ + "/test.conf");
    for (std::string line; std::getline(in, line);) {
        for (const auto& [key, value] : values)
            if (line.starts_with(key + " ")) line = key + " " + value;
        out << line << "\n";
    }
    setenv("SANE_CONFIG_DIR", folder_.c_str(), 1);
}

SaneTestBackend::~SaneTestBackend() { unsetenv("SANE_CONFIG_DIR"); }

namespace {

std::string token(std::istream& in)
{
    std::string t;
    while (in >> t && t[0] == '#') std::getline(in, t);
    return t;
}

}  // namespace

qm::Bitmap scanimagePicture(const std::string& device)
{
    const std::string command = "scanimage -d '" + device + "' --format=pnm 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run scanimage");
    std::string data;
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) data.append(buffer, n);

    std::istringstream in(data);
    const std::string magic = token(in);
    const int width = std::stoi(token(in));
    const int height = std::stoi(token(in));
    const int maxval = magic == "P4" ? 1 : std::stoi(token(in));
    in.get();  // the one white-space character before the pixels
    const auto* px = reinterpret_cast<const std::uint8_t*>(data.data()) + in.tellg();
    const int bytes = maxval > 255 ? 2 : 1;  // PNM keeps 16-bit samples most significant byte first

    if (magic == "P4") {
        qm::Bitmap image(width, height, qm::PixelFormat::Bit1, {qm::White, qm::Black});
        const int line = (width + 7) / 8;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, (px[y * line + x / 8] & (0x80 >> (x % 8))) ? qm::Black : qm::White);
        return image;
    }
    const int channels = magic == "P6" ? 3 : 1;
    qm::Bitmap image(width, height, qm::PixelFormat::Bit24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = px + (std::size_t(y) * width + x) * channels * bytes;
            const unsigned r = p[0], g = p[bytes * (channels > 1)], b = p[2 * bytes * (channels > 1)];
            image.setPixel(x, y, qm::rgb(r, g, b));
        }
    return image;
}

}  // namespace scantest
