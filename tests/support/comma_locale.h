// Switches the C library's number formatting to a locale that writes a decimal comma, so
// that a test can show a text does not follow the process locale. An installed German or
// French locale serves; without one, a German locale is compiled once per test program.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bwtest {

class DecimalCommaLocale {
public:
  DecimalCommaLocale() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
      if (std::setlocale(LC_NUMERIC, name)) {
        active_ = WritesComma();
        if (active_) return;
      }
    const std::string dir = Compiled();
    if (dir.empty()) return;
    setenv("LOCPATH", dir.c_str(), 1);
    locpath_ = true;
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && WritesComma();
  }
  ~DecimalCommaLocale() {
    std::setlocale(LC_NUMERIC, previous_.c_str());
    if (locpath_) unsetenv("LOCPATH");
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  // Whether printf now writes 1.5 as "1,5".
  bool active() const { return active_; }

private:
  static bool WritesComma() {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    return std::string(probe) == "1,5";
  }
  // A folder holding a compiled de_DE.UTF-8, made on first use and removed at exit.
  static std::string Compiled() {
    struct Folder {
      std::filesystem::path path;
      Folder() {
        const std::filesystem::path source = "/usr/share/i18n/locales/de_DE";
        if (!std::filesystem::exists(source)) return;
        path = std::filesystem::path(BW_TEST_OUTPUT_DIR) / ("comma_locale_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (path / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(path / "de_DE.UTF-8")) {
          std::error_code ec;
          std::filesystem::remove_all(path, ec);
          path.clear();
        }
      }
      ~Folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
      }
    };
    static const Folder folder;
    return folder.path.string();
  }

  std::string previous_;
  bool active_ = false;
  bool locpath_ = false;
};

} // namespace bwtest
