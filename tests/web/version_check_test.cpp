// The newer-version check against a local version-finder service.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "bsl/device_types.h"
#include "tests/web/web_fixture.h"
#include "web/version_finder_paths.h"
#include "web/version_texts.h"

namespace {

// The dialog texts expected below embed this name word for word.
const QString kProduct = "Vapora MTQ Firmware Updater";
// SetVersionFinderPath(kBuildDeviceType) must yield exactly this path, as
// AutomaticCheckRunsOnceSilentlyAfterArming checks.
const QByteArray kMtqPath = "/versionfinder/Mtq-Firmware.txt";

class VersionCheckTest : public WebFormTest {
 protected:
  void Serve(const QByteArray& body, int status = 200) {
    server.Route("GET", kMtqPath, TestRoute{false, status, body});
  }
  // 361 stands for version 3.61; the returned value uses the same scale, so a reply of "3.62"
  // gives 362.
  int32_t Check(bool silent) { return form.CheckForNewerVersion(361, kMtqPath, silent, kProduct); }
};

TEST_F(VersionCheckTest, NewerDownloadIsOfferedAndOpened) {
  Serve("3.62 http://www.example.com/files/MtqUpdater.exe\r\n");
  // Both a silent and an interactive check offer a newer version; shown and opened are cleared
  // each pass, so the counts below describe that pass alone.
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent);
    shown.clear();
    opened.clear();
    EXPECT_EQ(Check(silent), 362);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "New Version Available");
    EXPECT_EQ(shown[0].text,
              "There is newer version of Vapora MTQ Firmware Updater available for download.\n\n"
              "Would you like to download this new version with your web browser now?");
    EXPECT_TRUE(shown[0].yesNo);
    EXPECT_EQ(shown[0].kind, kDialogInformation);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "http://www.example.com/files/MtqUpdater.exe");
  }
  // One request per pass of the loop; the headers are checked on the first, and Header lower-cases
  // the name, so "Accept" finds the stored "accept".
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(server.requests[0].method, "GET");
  EXPECT_EQ(server.requests[0].path, kMtqPath);
  EXPECT_EQ(server.requests[0].Header("Accept"), "text/html, */*");
  EXPECT_EQ(server.requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
}

TEST_F(VersionCheckTest, NoMeansNoBrowser) {
  Serve("3.62 http://www.example.com/files/MtqUpdater.exe");
  answerYes = false;
  EXPECT_EQ(Check(false), 362);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(opened.empty());
}

TEST_F(VersionCheckTest, BrowserThatFailsIsReportedEvenInASilentCheck) {
  Serve("5 http://www.example.com/mtq.html");
  browserWorks = false;
  // A version without a decimal part scales the same way: "5" gives 500, above 361, so the
  // download offer appears even in a silent check.
  EXPECT_EQ(Check(true), 500);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text,
            "There is information about a newer version of Vapora MTQ Firmware Updater\n"
            "available at http://www.example.com/mtq.html\n\n"
            "Would you like to visit this page with your web browser now?");
  EXPECT_EQ(shown[1].caption, "Web Browser Launch Error");
  EXPECT_EQ(shown[1].text,
            "Vapora MTQ Firmware Updater had trouble launching your web browser.\n"
            "Please try manually going to:\nhttp://www.example.com/mtq.html");
  EXPECT_EQ(shown[1].kind, kDialogWarning);
}

TEST_F(VersionCheckTest, AddressThatIsNoWebAddressIsNotHandedToTheDesktop) {
  // The scheme is not http, so the address is not opened; the launch-error dialog follows the
  // offer instead.
  Serve("3.62 httpx:/payload.exe");
  EXPECT_EQ(Check(false), 362);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].caption, "Web Browser Launch Error");
}

// Equal versions: the silent check shows nothing, and the interactive one shows a single
// information dialog with no yes/no choice.
TEST_F(VersionCheckTest, SameVersionIsToldOnlyFromTheMenu) {
  Serve("3.61 http://www.example.com/files/MtqUpdater.exe");
  EXPECT_EQ(Check(true), 361);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Check(false), 361);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Version Finder");
  EXPECT_EQ(shown[0].text, "You are using the latest version of Vapora MTQ Firmware Updater.");
  EXPECT_FALSE(shown[0].yesNo);
  EXPECT_TRUE(opened.empty());
}

TEST_F(VersionCheckTest, OlderServiceVersionIsToldOnlyFromTheMenu) {
  Serve("3.50 http://www.example.com/files/MtqUpdater.exe");
  EXPECT_EQ(Check(true), 350);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Check(false), 350);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "You are running a newer version of Vapora MTQ Firmware Updater\n"
            "than is available from Quillon's web site.");
}

// The version must come first; otherwise the check returns 0 and, only when not silent, reports
// error -1002.
TEST_F(VersionCheckTest, ReplyBeginningWithTheAddressIsAParseError) {
  Serve("http://www.example.com/files/MtqUpdater.exe 3.62");
  EXPECT_EQ(Check(true), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Check(false), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Version Check Error");
  EXPECT_NE(shown[0].text.indexOf("[error -1002]"), -1);
  EXPECT_EQ(shown[0].kind, kDialogError);
}

TEST_F(VersionCheckTest, EmptyPathOrNoVersionSendsNoRequest) {
  Serve("3.62 http://www.example.com/files/MtqUpdater.exe");
  // An empty path or a current version of 0 returns 0 before any request is sent.
  EXPECT_EQ(form.CheckForNewerVersion(361, "", false, kProduct), 0);
  EXPECT_EQ(form.CheckForNewerVersion(0, kMtqPath, false, kProduct), 0);
  // DT_GN has no version-finder file (see the last test), so the path stays empty and
  // StartVersionCheck contacts nothing.
  form.SetVersionFinderPath(DT_GN);
  form.SetBuildIdentity(361, kProduct);
  form.StartVersionCheck(true);
  EXPECT_TRUE(form.VersionFinderPath().isEmpty());
  EXPECT_TRUE(server.requests.empty());
  EXPECT_TRUE(shown.empty());
}

TEST_F(VersionCheckTest, ServiceThatDoesNotAnswerGivesTheConnectionError) {
  // The environment variable overrides the service address; DeadUrl gives a port where the
  // connection is refused, so the error text names the refusal.
  qputenv("QUILBSL_SERVICE_URL", HttpTestServer::DeadUrl().toUtf8());
  EXPECT_EQ(Check(true), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Check(false), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Version Check Error");
  EXPECT_TRUE(shown[0].text.startsWith(
      "Error connecting to Quillon's version check service.\n"
      "This feature requires your computer to be connected \nto the internet.\n\n\n"
      "Please make a connection to the internet and try again.\n\nError: "));
  EXPECT_NE(shown[0].text.indexOf("refused"), -1) << shown[0].text.toStdString();
}

TEST_F(VersionCheckTest, ServiceThatNeverRepliesTimesOut) {
  // TestRoute{true} is silent: the server records the request but never answers, so the 300 ms
  // timeout fires and is reported as 0.3 seconds.
  server.Route("GET", kMtqPath, TestRoute{true});
  form.SetRequestTimeoutMs(300);
  EXPECT_EQ(Check(false), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].text.endsWith("\n\nError: The service did not answer within 0.3 seconds."))
      << shown[0].text.toStdString();
  EXPECT_EQ(server.requests.size(), 1u);
}

// A byte now and then keeps the idle timer quiet; the deadline still ends the request.
TEST_F(VersionCheckTest, TrickledReplyEndsAtTheDeadline) {
  // 10000 spaces at one byte every 20 ms would take about 200 s; a byte every 20 ms never lets the
  // 5000 ms idle timeout pass, so only the 500 ms deadline ends the request.
  server.Route("GET", kMtqPath,
               TestRoute{false, 200, QByteArray(10000, ' ') + "3.62 http://www.example.com/", 20});
  form.SetRequestTimeoutMs(5000);
  form.SetRequestDeadlineMs(500);
  EXPECT_EQ(Check(false), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].text.startsWith("Error connecting to Quillon's version check service."));
  EXPECT_TRUE(
      shown[0].text.endsWith("\n\nError: The service did not finish its reply within 0.5 seconds."))
      << shown[0].text.toStdString();
}

// Far more than a version-finder file: said as such, not as a missing connection.
TEST_F(VersionCheckTest, OversizedReplyIsToldAsSuch) {
  // 1 << 20 is 1048576; one more space plus the version line puts the body past that limit, and
  // the interactive check reports error -1003 instead of a connection error.
  Serve(QByteArray((1 << 20) + 1, ' ') + "3.62 http://www.example.com/");
  EXPECT_EQ(Check(true), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Check(false), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Version Check Error");
  EXPECT_EQ(shown[0].text,
            "The reply of Quillon's version check service is too large\n"
            "to be version information (more than 1048576 bytes).\n[error -1003]\n\n"
            "Please try again or contact Quillon for help.");
}

TEST_F(VersionCheckTest, HttpErrorStatusIsAConnectionError) {
  // The server answers "500 Failed" with a valid version line in the body, yet the check returns 0
  // and reports a connection error.
  Serve("3.62 http://www.example.com/files/MtqUpdater.exe", 500);
  EXPECT_EQ(Check(false), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].text.startsWith("Error connecting to Quillon's version check service."));
  EXPECT_NE(shown[0].text.indexOf("\n\nError: "), -1);
}

TEST_F(VersionCheckTest, ServiceAddressThatIsNotHttpIsAConnectionError) {
  // A non-http scheme is rejected with the address quoted in the message.
  qputenv("QUILBSL_SERVICE_URL", "ftp://files.example.com");
  EXPECT_EQ(Check(false), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.indexOf("\"ftp://files.example.com\" is not an http or https address"),
            -1);
}

TEST_F(VersionCheckTest, ServiceAddressKeepsItsPathPrefix) {
  // The route is registered only at "/mirror" + kMtqPath and the server matches paths exactly, so
  // a lost prefix or a doubled slash would get 404 instead of 361.
  qputenv("QUILBSL_SERVICE_URL", (server.Url() + "/mirror/").toUtf8());
  server.Route("GET", "/mirror" + kMtqPath, TestRoute{false, 200, "3.61 http://www.example.com/"});
  EXPECT_EQ(Check(true), 361);
}

TEST_F(VersionCheckTest, AutomaticCheckRunsOnceSilentlyAfterArming) {
  Serve("3.61 http://www.example.com/files/MtqUpdater.exe");
  form.SetVersionFinderPath(kBuildDeviceType);
  form.SetBuildIdentity(361, kProduct);
  EXPECT_EQ(form.VersionFinderPath(), kMtqPath);
  // Before arming, the timer is idle with a 500 ms interval; once armed it must fire, send one
  // request and stop itself.
  EXPECT_FALSE(form.tWebCheck->isActive());
  EXPECT_EQ(form.tWebCheck->interval(), 500);
  form.ArmVersionCheck();
  // qWaitFor keeps processing events until the condition holds or its default timeout passes;
  // equal versions make the silent check show nothing.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !server.requests.empty() && !form.tWebCheck->isActive(); }));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(form.tWebCheck->isActive()) << "the timer disables itself";
}

TEST_F(VersionCheckTest, AutomaticCheckWaitsForTheUpdateToEnd) {
  Serve("3.62 http://www.example.com/files/MtqUpdater.exe");
  form.SetVersionFinderPath(kBuildDeviceType);
  form.SetBuildIdentity(361, kProduct);
  form.SetUpdateRunning(true);
  // Calls the timer's slot directly while an update runs; processEvents lets any queued work run,
  // so the empty request list is meaningful.
  form.tWebCheckTimer();
  QCoreApplication::processEvents();
  EXPECT_TRUE(server.requests.empty());
  // Ending the update must start the waiting check on its own; the test only waits for the dialog
  // it produces.
  form.SetUpdateRunning(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }));
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(shown[0].caption, "New Version Available");
}

TEST_F(VersionCheckTest, MenuCheckUsesTheBuildsPath) {
  Serve("3.62 http://www.example.com/files/MtqUpdater.exe");
  form.SetVersionFinderPath(kBuildDeviceType);
  form.SetBuildIdentity(361, kProduct);
  // The assertions run without any waiting, so with the build's path the check has finished its
  // request and dialog by the time StartVersionCheck returns.
  form.StartVersionCheck(true);
  ASSERT_EQ(server.requests.size(), 1u);
  ASSERT_EQ(shown.size(), 1u);
}

TEST(VersionFinderPaths, TypesWithoutAFileHaveNone) {
  EXPECT_STREQ(VersionFinderPath(DT_MTQ), "/versionfinder/Mtq-Firmware.txt");
  EXPECT_STREQ(VersionFinderPath(DT_KT3), "/versionfinder/Kt3-Firmware.html");
  // Out-of-range values such as -1, 99 and DT_END itself must give an empty path, the same as
  // types without a file.
  for (int type : {int{DT_UNKNOWN}, int{DT_GN}, int{DT_SOLIX_KA}, int{DT_KCB}, int{DT_TRNK6},
                   int{DT_END}, -1, 99}) {
    EXPECT_STREQ(VersionFinderPath(type), "") << type;
  }
  for (int type = DT_KT3; type < DT_END; ++type) {
    const std::string path = VersionFinderPath(type);
    if (!path.empty()) {
      // rfind with position 0 only matches at the start, so this checks that each non-empty path
      // begins with "/versionfinder/".
      EXPECT_EQ(path.rfind("/versionfinder/", 0), 0u) << type;
    }
  }
}

}  // namespace
