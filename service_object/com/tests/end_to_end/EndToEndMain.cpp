// main() of an end-to-end test program: its own IDs, and the stack set up around all its tests.
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

namespace end_to_end {

std::wstring VendorId() { return E2E_VENDOR_ID; }
std::wstring ProductId() { return E2E_PRODUCT_ID; }

}  // namespace end_to_end

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new end_to_end::StackEnvironment());
    return RUN_ALL_TESTS();
}
