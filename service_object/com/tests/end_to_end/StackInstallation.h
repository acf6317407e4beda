// The stack as one program installs it in its Wine prefix: the machine's settings allowing test
// overrides (AllowTestOverrides), the process's HID settings pointed at the virtual backend with the program's own vendor and product ID (the scanner program
// started from it inherits them), MorvantixOposSO.dll and our control object registered, and
// the device name "MorvantixScanner" installed. Free of the test framework, so that the
// benchmark program sets itself up the same way as the tests.
#pragma once

#include <string>

namespace end_to_end {

class StackInstallation {
public:
    // IDs as the virtual scanner's options take them ("C6E0"). Check Installed().
    StackInstallation(const std::wstring& vendorId, const std::wstring& productId);
    // Uninstalls unless that was done already.
    ~StackInstallation();
    StackInstallation(const StackInstallation&) = delete;
    StackInstallation& operator=(const StackInstallation&) = delete;

    bool Installed() const { return why_.empty(); }
    // What failed, when Installed() is false.
    const std::string& Why() const { return why_; }

    // Removes the device name and unregisters both DLLs; false and *why when a step failed.
    bool Uninstall(std::string* why = nullptr);

private:
    std::string why_;
    bool uninstalled_ = false;
    bool allowedBefore_ = false;  // AllowTestOverrides was there before: left as it was
};

}  // namespace end_to_end
