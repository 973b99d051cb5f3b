// The entry point hands each message code to the handler of that code.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "MoorpinApp.h"

namespace {

// Answers each message with 100 + its code and notes which handler ran.
class SpyApp : public AcRxArxApp {
 public:
  // Codes of the handlers that ran, in call order, with the packet each received alongside.
  std::vector<int> calls;
  std::vector<void*> packets;

  AcRx::AppRetCode On_kNullMsg(void* p) override { return note(0, p); }
  AcRx::AppRetCode On_kInitAppMsg(void* p) override { return note(1, p); }
  AcRx::AppRetCode On_kUnloadAppMsg(void* p) override { return note(2, p); }
  AcRx::AppRetCode On_kLoadDwgMsg(void* p) override { return note(3, p); }
  AcRx::AppRetCode On_kUnloadDwgMsg(void* p) override { return note(4, p); }
  AcRx::AppRetCode On_kInvkSubrMsg(void* p) override { return note(5, p); }
  AcRx::AppRetCode On_kCfgMsg(void* p) override { return note(6, p); }
  AcRx::AppRetCode On_kEndMsg(void* p) override { return note(7, p); }
  AcRx::AppRetCode On_kQuitMsg(void* p) override { return note(8, p); }
  AcRx::AppRetCode On_kSaveMsg(void* p) override { return note(9, p); }
  AcRx::AppRetCode On_kDependencyMsg(void* p) override { return note(10, p); }
  AcRx::AppRetCode On_kNoDependencyMsg(void* p) override { return note(11, p); }
  AcRx::AppRetCode On_kOleUnloadAppMsg(void* p) override { return note(12, p); }
  AcRx::AppRetCode On_kPreQuitMsg(void* p) override { return note(13, p); }
  AcRx::AppRetCode On_kInitDialogMsg(void* p) override { return note(14, p); }
  AcRx::AppRetCode On_kEndDialogMsg(void* p) override { return note(15, p); }

 private:
  // Returning 100 + code gives every handler its own status, so the test can tell whose value came
  // back.
  AcRx::AppRetCode note(int code, void* packet) {
    calls.push_back(code);
    packets.push_back(packet);
    return static_cast<AcRx::AppRetCode>(100 + code);
  }
};

// Its address serves as the packet, so the test can check the same pointer reaches the handler.
int packet = 0;

class KnownCodes : public ::testing::TestWithParam<int> {};

// Each code reaches exactly one handler, the one for that code, once, with the packet pointer
// unchanged, and that handler's status is returned as it is.
TEST_P(KnownCodes, reach_the_handler_of_their_code_with_the_packet_untouched) {
  SpyApp app;
  const AcRx::AppRetCode status =
      DispatchAppMessage(app, static_cast<AcRx::AppMsgCode>(GetParam()), &packet);
  EXPECT_EQ(status, 100 + GetParam());
  EXPECT_EQ(app.calls, std::vector<int>{GetParam()});
  EXPECT_EQ(app.packets, std::vector<void*>{&packet});
}

// The range end is exclusive, so this covers codes 0 to 15.
INSTANTIATE_TEST_SUITE_P(Codes0To15, KnownCodes, ::testing::Range(0, 16));

class OtherCodes : public ::testing::TestWithParam<int> {};

// Codes outside 0 to 15 return kRetOK and call no handler.
TEST_P(OtherCodes, return_0_without_touching_the_application) {
  SpyApp app;
  EXPECT_EQ(DispatchAppMessage(app, static_cast<AcRx::AppMsgCode>(GetParam()), &packet), AcRx::kRetOK);
  EXPECT_TRUE(app.calls.empty());
}

// Codes just past 15, further out, and at both int limits, including negatives.
INSTANTIATE_TEST_SUITE_P(OutOfRange, OtherCodes, ::testing::Values(16, 17, 100, INT_MAX, -1, INT_MIN));

}  // namespace
