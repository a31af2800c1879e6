/*
 * Checks the form's rules with plain values, so no window, display or running service is needed.
 * Each test calls the functions on drafts, lists or strings built on the spot; the attach tests
 * pass one list through several calls, because what counts there is how a later call changes what
 * an earlier one left. Only the size test touches the disk, with a regular file and a FIFO in a
 * temporary folder.
 */
#include "app/feedback/feedback_rules.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;

TEST(FeedbackRules, AFreshDraftIsAUserBugWithDiagnosticsAndANewId) {
  const Timestamp now = Timestamp::fromMillis(1772568300000);
  const FeedbackDraft a = FeedbackRules::freshDraft(now);
  // Made from the same Timestamp as the first draft, so the two identifiers cannot differ by the
  // time alone.
  const FeedbackDraft b = FeedbackRules::freshDraft(now);
  EXPECT_TRUE(std::regex_match(a.id, std::regex("fbk_[0-9a-f]{20}"))) << a.id;
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.kind, FeedbackKind::bug);
  EXPECT_EQ(a.origin, FeedbackOrigin::user);
  EXPECT_TRUE(a.includeDiagnostics);
  EXPECT_FALSE(a.wantsScreenshot || a.contactEmail || a.relatedPostId || a.relatedAccountId);
  EXPECT_TRUE(a.message.empty() && a.files.empty());
  EXPECT_EQ(a.createdAt, now);
}

TEST(FeedbackRules, FilesOverTheLimitAreRefusedAndTheLimitItselfIsAttached) {
  std::vector<FeedbackFile> files;
  // One byte above kMaxFileBytes. The error names the file without its folder, and the list must
  // stay empty.
  EXPECT_EQ(FeedbackRules::attach(files, "/v/big.mov", 10'485'761, "video/quicktime"),
            QStringLiteral("big.mov is larger than 10 MB."));
  EXPECT_TRUE(files.empty());
  EXPECT_FALSE(FeedbackRules::attach(files, "/v/ok.mov", 10'485'760, "video/quicktime"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].bytes, 10'485'760);
  EXPECT_EQ(files[0].path, "/v/ok.mov");
}

TEST(FeedbackRules, ASameNamedFileReplacesTheAttachedOneAtTheEnd) {
  std::vector<FeedbackFile> files;
  FeedbackRules::attach(files, "/a/shot.png", 10, "image/png");
  FeedbackRules::attach(files, "/a/log.txt", 20, "text/plain");
  // Same name from another folder: the entry for /a/shot.png goes and the new one is appended, so
  // log.txt moves from index 1 to index 0 and /b/shot.png lands at index 1.
  FeedbackRules::attach(files, "/b/shot.png", 30, "image/png");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "log.txt");
  EXPECT_EQ(files[1].path, "/b/shot.png");
  FeedbackRules::remove(files, "log.txt");
  EXPECT_EQ(files.size(), 1u);
}

TEST(FeedbackRules, SizesAreReadWithoutOpeningAndUnknownOnesAttachAsZero) {
  larkwell::testing::TempDir dir;
  const fs::path regular = dir.path() / "notes.txt";
  std::ofstream(regular) << "12345";
  const fs::path fifo = dir.path() / "pipe";
  // Opening a FIFO for reading blocks until something opens it for writing, so a fileSize that
  // opened its argument would hang here instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(FeedbackRules::fileSize(regular), 5);
  EXPECT_FALSE(FeedbackRules::fileSize(fifo));
  EXPECT_FALSE(FeedbackRules::fileSize(dir.path() / "missing"));

  std::vector<FeedbackFile> files;
  // An empty answer means attached: the limit can refuse only a size that was read, so an unknown
  // one passes and is recorded as 0.
  EXPECT_FALSE(FeedbackRules::attach(files, fifo, FeedbackRules::fileSize(fifo), "x"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].bytes, 0);
}

TEST(FeedbackRules, MimeTypesFollowTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"shot.png", "image/png"},
      {"clip.mov", "video/quicktime"},
      {"notes.txt", "text/plain"},
      {"data.json", "application/json"},
      {"mystery.zzqq", "application/octet-stream"},
      {"noextension", "application/octet-stream"},
  };
  for (const auto& [name, mime] : cases) EXPECT_EQ(FeedbackRules::mimeType(name), mime) << name;
}

TEST(FeedbackRules, FoldersShowTheHomeFolderAsTilde) {
  const fs::path home = "/home/ann";
  auto file = [](std::string path) {
    FeedbackFile f;
    f.path = std::move(path);
    return f;
  };
  EXPECT_EQ(FeedbackRules::folderShown(file("/home/ann/Pictures/a.png"), home), "~/Pictures");
  EXPECT_EQ(FeedbackRules::folderShown(file("/home/ann/a.png"), home), "~");
  // This folder begins with the same characters as the home folder but lies outside it. A match on
  // the bare string prefix would give "~ie".
  EXPECT_EQ(FeedbackRules::folderShown(file("/home/annie/a.png"), home), "/home/annie");
  EXPECT_EQ(FeedbackRules::folderShown(file("/etc/passwd"), home), "/etc");
  EXPECT_EQ(FeedbackRules::folderShown(file("/tmp/a.png"), std::nullopt), "/tmp");
  EXPECT_EQ(FeedbackRules::folderShown(FeedbackFile{}, home), "");
}

TEST(FeedbackRules, TakingARequestOrAWaitingReport) {
  FeedbackDraft current;
  FeedbackQueueState queue;
  FeedbackDraft waiting;
  waiting.id = "fbk_w";
  using Take = FeedbackRules::Take;
  EXPECT_EQ(FeedbackRules::take(std::nullopt, queue, current), Take::none);
  queue.awaitingUser = {waiting};
  EXPECT_EQ(FeedbackRules::take(std::nullopt, queue, current), Take::waiting);
  // A single space already counts as typed text here, so the waiting report must not replace it.
  // canSend is stricter the other way: to it, white space is no message.
  current.message = " ";
  EXPECT_EQ(FeedbackRules::take(std::nullopt, queue, current), Take::none);
  // The message still holds the space and a report is still waiting; a request wins over both.
  EXPECT_EQ(FeedbackRules::take(waiting, queue, current), Take::request);
}

TEST(FeedbackRules, SendNeedsTextAndOnlyDoneOutcomesReset) {
  EXPECT_FALSE(FeedbackRules::canSend(" \n\t ", false));
  // The text would do, but a send under way blocks a second one.
  EXPECT_FALSE(FeedbackRules::canSend("hi", true));
  EXPECT_TRUE(FeedbackRules::canSend("hi", false));
  const std::vector<std::pair<FeedbackOutcome, bool>> cases = {
      {FeedbackOutcome::sent, true},       {FeedbackOutcome::duplicate, true},
      {FeedbackOutcome::queued, true},     {FeedbackOutcome::awaitingUser, false},
      {FeedbackOutcome::cancelled, false}, {FeedbackOutcome::rateLimited, false},
  };
  // The outcomes that expect false leave the user's text in the form.
  for (const auto& [outcome, resets] : cases) EXPECT_EQ(FeedbackRules::resetsForm(outcome), resets);
}

TEST(FeedbackRules, TextsOfKindsFooterAndSizes) {
  EXPECT_EQ(FeedbackRules::kindLabel(FeedbackKind::praise), "Praise");
  EXPECT_TRUE(FeedbackRules::filesFooter(true).contains("press Print Screen"));
  EXPECT_TRUE(FeedbackRules::filesFooter(false).startsWith("Diagnostics hold versions"));
  EXPECT_EQ(FeedbackRules::sizeText(512), "512 bytes");
  // SI units divide by 1,000,000: 10'485'760 bytes are 10.48576 MB, shown as 10.5. The refusal
  // text calls the same limit 10 MB.
  EXPECT_EQ(FeedbackRules::sizeText(10'485'760), "10.5 MB");
}

TEST(FeedbackRules, ThePayloadShowsTheDiagnosticsAsTheDocumentTheyHold) {
  // Two layers of escaping: after the C++ ones are resolved, the diagnostics value is a JSON
  // string that still has a backslash before each inner quote.
  const std::string withDiagnostics =
      "{\n  \"diagnostics\": \"{\\\"checks\\\":[{\\\"detail\\\":\\\"ok\\\"}]}\",\n"
      "  \"message\": \"It broke\"\n}";
  const QString shown = FeedbackRules::payloadShown(withDiagnostics);
  EXPECT_EQ(shown, QStringLiteral("{\n"
                                  "  \"diagnostics\": {\n"
                                  "    \"checks\": [\n"
                                  "      {\n"
                                  "        \"detail\": \"ok\"\n"
                                  "      }\n"
                                  "    ]\n"
                                  "  },\n"
                                  "  \"message\": \"It broke\"\n"
                                  "}"));
  // Without diagnostics, or with text that is no JSON, as it stands.
  for (const std::string& payload :
       {std::string("{\n  \"message\": \"a \\\"quote\\\"\"\n}"),
        std::string("{\"diagnostics\": \"not json\"}"), std::string("not json at all")}) {
    // Compared character for character, so the single-line payload must not be indented either.
    EXPECT_EQ(FeedbackRules::payloadShown(payload), QString::fromStdString(payload));
  }
}

}  // namespace
}  // namespace larkwell
