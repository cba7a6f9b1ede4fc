// A drive that stops answering (a share whose server went away) holds its
// own calls and nothing else: the window starts, answers, browses the other
// drives and closes, and what it shows once the drive answers again is what
// the user asked for last.
#include "tests/browsing/BrowsingFixture.h"

#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TreeWalk.h"

#include <QAccessible>
#include <QTimer>
#include <QWidget>

#include <cctype>
#include <condition_variable>
#include <mutex>

namespace tarnwick::test {
namespace {

// Holds every call that reaches it until opened.
class Gate {
public:
  void Pass() {
    std::unique_lock lock(m_mutex);
    ++m_held;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
    --m_held;
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  int Held() {
    std::lock_guard lock(m_mutex);
    return m_held;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  int m_held = 0;
};

bool OnD(const std::string &path) {
  return !path.empty() &&
         std::toupper(static_cast<unsigned char>(path[0])) == 'D';
}

class HungDrive final : public Drive {
public:
  HungDrive(std::shared_ptr<Drive> inner, std::shared_ptr<Gate> gate)
      : m_inner(std::move(inner)), m_gate(std::move(gate)) {}
  std::string DriveLetter() const override { return m_inner->DriveLetter(); }
  bool IsReady() const override {
    m_gate->Pass();
    return m_inner->IsReady();
  }
  std::string VolumeName() const override {
    m_gate->Pass();
    return m_inner->VolumeName();
  }

private:
  std::shared_ptr<Drive> m_inner;
  std::shared_ptr<Gate> m_gate;
};

// The local service, with every look at D: held at the gate.
class HangingService final : public FileSystemService {
public:
  HangingService(DriveSource drives, std::shared_ptr<Gate> gate)
      : m_inner(drives), m_gate(std::move(gate)) {}

  std::vector<std::shared_ptr<Drive>> Drives() override {
    auto drives = m_inner.Drives();
    for (auto &drive : drives)
      if (drive->DriveLetter() == "D")
        drive = std::make_shared<HungDrive>(drive, m_gate);
    return drives;
  }
  std::shared_ptr<Drive> GetDrive(const std::string &drive) override {
    Wait(drive);
    return m_inner.GetDrive(drive);
  }
  std::shared_ptr<Folder> GetFolder(const std::string &path) override {
    Wait(path);
    return m_inner.GetFolder(path);
  }
  std::shared_ptr<File> GetFile(const std::string &path) override {
    Wait(path);
    return m_inner.GetFile(path);
  }
  bool FileExists(const std::string &path) override {
    Wait(path);
    return m_inner.FileExists(path);
  }
  bool FolderExists(const std::string &path) override {
    Wait(path);
    return m_inner.FolderExists(path);
  }
  void CopyFile(const std::string &s, const std::string &d, bool o) override {
    m_inner.CopyFile(s, d, o);
  }
  void CopyFolder(const std::string &s, const std::string &d, bool o) override {
    m_inner.CopyFolder(s, d, o);
  }
  void DeleteFile(const std::string &path, bool force) override {
    m_inner.DeleteFile(path, force);
  }
  void DeleteFolder(const std::string &path, bool force) override {
    m_inner.DeleteFolder(path, force);
  }
  std::shared_ptr<Folder> CreateFolder(const std::string &path) override {
    return m_inner.CreateFolder(path);
  }
  std::unique_ptr<BinaryFile> OpenBinary(const std::string &path,
                                         BinaryAccess access) override {
    Wait(path);
    return m_inner.OpenBinary(path, access);
  }
  std::unique_ptr<TextInput> OpenTextInput(const std::string &path) override {
    return m_inner.OpenTextInput(path);
  }
  std::unique_ptr<TextOutput> OpenTextOutput(const std::string &path) override {
    return m_inner.OpenTextOutput(path);
  }
  std::string LocalPath(const std::string &path) override {
    return m_inner.LocalPath(path);
  }
  VolumeId VolumeOf(const std::string &path) override {
    Wait(path);
    return m_inner.VolumeOf(path);
  }

private:
  void Wait(const std::string &path) {
    if (OnD(path))
      m_gate->Pass();
  }

  LocalFileSystem m_inner;
  std::shared_ptr<Gate> m_gate;
};

class HungDriveTest : public BrowsingTest {
protected:
  void SetUp() override {
    BrowsingTest::SetUp();
    files.CreateFile("c.txt", "c");
    files.CreateFile("Docs/doc.txt", "doc");
    share.CreateFile("far.txt", "far away");
    share.CreateFile("Reports/r.txt", "r");
  }
  void TearDown() override {
    // The calls still held end, so no thread outlives what it reads.
    gate->Open();
  }
  std::unique_ptr<Main> StartHung() {
    const DriveTable drives{{'C', files.Root(), true, "System"},
                            {'D', share.Root(), true, "Share"}};
    return std::make_unique<Main>(
        [drives, gate = gate]() -> std::unique_ptr<FileSystemService> {
          return std::make_unique<HangingService>([drives] { return drives; },
                                                  gate);
        },
        desktop);
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> texts;
    for (const auto &item : main->FileList.ListItems)
      texts.push_back(item->Text());
    return texts;
  }
  // The window runs a call posted to it and answers a reader's question about
  // its tree.
  bool Answers() {
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    if (!YieldUntil([&] { return ran; }, 1000))
      return false;
    QAccessibleInterface *tree =
        QAccessible::queryAccessibleInterface(main->Tree.Widget());
    return tree && tree->childCount() > 0;
  }

  TempTree share;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

TEST_F(HungDriveTest,
       TheWindowStartsAndBrowsesTheOtherDrivesWhileOneNeverAnswers) {
  main = StartHung();
  // The drive that did not answer in time shows as not ready.
  ASSERT_NE(main->Tree.Nodes.Find("D:"), nullptr);
  EXPECT_EQ(main->Tree.Nodes.Find("D:")->Text(), "D: (Not Ready)");
  EXPECT_EQ(main->Tree.Nodes.Find("C:")->Text(), "C: System");

  main->Tree_NodeClick(Node("C:"));
  ASSERT_TRUE(YieldUntil(
      [&] { return main->Sizelbl.Caption() == "1 Files: 1 Bytes"; }));
  EXPECT_EQ(Listed(), std::vector<std::string>{"c.txt"});

  // A click on the hung drive waits for it there, and the window answers
  // meanwhile.
  main->Tree_NodeClick(Node("D:"));
  EXPECT_TRUE(Answers());
  EXPECT_EQ(main->Tree.MousePointer(), Hourglass);
  EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
  EXPECT_TRUE(main->State.FolderPath.empty())
      << "no folder for the commands while none is open";
  EXPECT_FALSE(main->FolDelBut.Enabled());

  // The user goes back to C: and opens a folder there; a file's click answers
  // too.
  main->Tree_NodeClick(Node("C:"));
  ASSERT_TRUE(
      YieldUntil([&] { return main->Tree.Nodes.Find("C:\\Docs") != nullptr; }));
  main->Tree_NodeClick(Node("C:\\Docs"));
  ASSERT_TRUE(YieldUntil(
      [&] { return Listed() == std::vector<std::string>{"doc.txt"}; }));
  main->FileList_ItemClick(Item("C:\\Docs\\doc.txt"));
  ASSERT_TRUE(YieldUntil(
      [&] { return main->Sizelbl.Caption() == "3 Bytes / 3 Bytes"; }));
  EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\");

  // The drive answers again: its root shows what it is, and the expansion
  // the user left behind never lands in the tree or the list.
  gate->Open();
  Settle(*main);
  EXPECT_EQ(main->Tree.Nodes.Find("D:")->Text(), "D: Share");
  EXPECT_EQ(main->Tree.Nodes.Find("D:\\Reports"), nullptr);
  EXPECT_EQ(Listed(), std::vector<std::string>{"doc.txt"});
  EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\");
  EXPECT_EQ(main->State.SelFilePath, "C:\\Docs\\doc.txt");
  EXPECT_EQ(main->Tree.MousePointer(), DefaultPointer);

  // Now it browses as any drive does.
  main->Tree_NodeClick(Node("D:"));
  Settle(*main);
  EXPECT_EQ(Listed(), std::vector<std::string>{"far.txt"});
  EXPECT_NE(main->Tree.Nodes.Find("D:\\Reports"), nullptr);
  EXPECT_EQ(desktop.Beeps, 0);
}

TEST_F(HungDriveTest, EscapeDropsTheWaitAndClosingDoesNotWaitForTheDrive) {
  main = StartHung();
  gate->Open();
  Settle(*main);
  ASSERT_EQ(main->Tree.Nodes.Find("D:")->Text(), "D: Share");
  OpenInTree(*main, "D:\\Reports");
  ASSERT_EQ(Listed(), std::vector<std::string>{"r.txt"});

  // The share stops answering under an open folder: a listing waits, Escape
  // gives up on it.
  gate = std::make_shared<Gate>();
  main.reset();
  main = StartHung();
  main->Tree_NodeClick(Node("D:"));
  ASSERT_TRUE(YieldUntil([&] { return gate->Held() > 0; }));
  main->Form_KeyDown(KeyEscape, 0);
  EXPECT_EQ(main->Tree.MousePointer(), DefaultPointer);
  EXPECT_TRUE(Answers());

  // Closing the window leaves the held call to its thread.
  main.reset();
  EXPECT_GT(gate->Held(), 0)
      << "the call is still held, and the window went without it";
}

TEST_F(HungDriveTest, AShareWhoseEveryLookHangsShowsAsNotReadyAndComesBackWhenItAnswers)
{
    // Every look the fault seam sees under the share's folder waits until released.
    LookGate held(share.Root());
    ScopedFaultHook hook(held.Hook());
    const DriveTable drives{{'C', files.Root(), true, "System"}, {'D', share.Root(), true, "Share"}};
    main = std::make_unique<Main>(LocalFileSystem::Factory([drives] { return drives; }), desktop);
    EXPECT_EQ(main->Tree.Nodes.Find("D:")->Text(), "D: (Not Ready)");
    EXPECT_EQ(main->Tree.Nodes.Find("C:")->Text(), "C: System");

    main->Tree_NodeClick(Node("D:"));
    EXPECT_TRUE(Answers());
    main->Tree_NodeClick(Node("C:"));
    ASSERT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"c.txt"}; }));

    held.Release();
    ASSERT_TRUE(YieldUntil([&] { return main->Tree.Nodes.Find("D:")->Text() == "D: Share"; }));
    Settle(*main);
    EXPECT_EQ(Listed(), std::vector<std::string>{"c.txt"}) << "the click left behind never lands";
    main->Tree_NodeClick(Node("D:"));
    Settle(*main);
    EXPECT_EQ(Listed(), std::vector<std::string>{"far.txt"});
}

TEST_F(HungDriveTest, APasteOntoAShareThatStopsAnsweringHoldsNothingAndEscapeGivesItUp)
{
    const DriveTable drives{{'C', files.Root(), true, "System"}, {'D', share.Root(), true, "Share"}};
    main = std::make_unique<Main>(LocalFileSystem::Factory([drives] { return drives; }), desktop);
    Settle(*main);
    OpenInTree(*main, "C:\\Docs");
    main->FileList_ItemClick(Item("C:\\Docs\\doc.txt"));
    Settle(*main);
    main->CopyBut_Click();
    OpenInTree(*main, "D:\\Reports");
    ASSERT_EQ(Listed(), std::vector<std::string>{"r.txt"});

    // The share stops answering: the paste's look at it waits on the share's
    // thread, and the window goes on answering, with nothing asked or begun.
    const auto shareBefore = SnapshotOf(share.Root());
    const auto filesBefore = SnapshotOf(files.Root());
    LookGate held(share.Root());
    ScopedFaultHook hook(held.Hook());
    main->PasteBut_MouseUp(LeftButton, 0);
    ASSERT_TRUE(held.WaitHeld(1, std::chrono::seconds(5)));
    EXPECT_TRUE(Answers());
    EXPECT_FALSE(main->Busy());
    EXPECT_TRUE(desktop.Messages.empty());

    // Escape gives the paste up: when the share answers, nothing is pasted.
    main->Form_KeyDown(KeyEscape, 0);
    held.Release();
    Settle(*main);
    EXPECT_EQ(SnapshotOf(share.Root()), shareBefore);
    EXPECT_EQ(SnapshotOf(files.Root()), filesBefore);
    EXPECT_TRUE(desktop.Messages.empty());

    // Asked again once the share answers, the paste goes on.
    main->PasteBut_MouseUp(LeftButton, 0);
    FinishJobs(*main);
    auto shareAfter = shareBefore;
    shareAfter["Reports/doc.txt"] = "doc";
    EXPECT_EQ(SnapshotOf(share.Root()), shareAfter);
    EXPECT_EQ(SnapshotOf(files.Root()), filesBefore);
    EXPECT_TRUE(desktop.Messages.empty());
}

TEST_F(HungDriveTest, AShareThatStopsAnsweringUnderAnOpenFolderHoldsNoClickElsewhere)
{
    const DriveTable drives{{'C', files.Root(), true, "System"}, {'D', share.Root(), true, "Share"}};
    main = std::make_unique<Main>(LocalFileSystem::Factory([drives] { return drives; }), desktop);
    Settle(*main);
    OpenInTree(*main, "D:\\Reports");
    ASSERT_EQ(Listed(), std::vector<std::string>{"r.txt"});

    // The share stops answering while its folders are open and watched: the
    // clicks on C: list it, and the window's watch of what it shows (the
    // share's open folders among them) holds nothing.
    LookGate held(share.Root());
    ScopedFaultHook hook(held.Hook());
    main->Tree_NodeClick(Node("C:"));
    ASSERT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"c.txt"}; }));
    EXPECT_TRUE(Answers());
    main->Tree_NodeClick(Node("C:\\Docs"));
    ASSERT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"doc.txt"}; }));
    EXPECT_TRUE(Answers());
    held.Release();
    Settle(*main);
    EXPECT_EQ(Listed(), std::vector<std::string>{"doc.txt"});
}

TEST_F(HungDriveTest, ARootShownAsNotReadyIsAskedAgainAndComesBackByItself)
{
    // D: stands for a folder not there yet, as a share not reachable at start.
    const std::string later = share.Root() + "/later";
    const DriveTable drives{{'C', files.Root(), true, "System"}, {'D', later, true, "Later"}};
    main = std::make_unique<Main>(LocalFileSystem::Factory([drives] { return drives; }), desktop);
    Settle(*main);
    ASSERT_EQ(main->Tree.Nodes.Find("D:")->Text(), "D: (Not Ready)");
    OpenInTree(*main, "C:\\Docs");

    share.CreateFile("later/back.txt", "back");
    ASSERT_TRUE(YieldUntil([&] { return main->Tree.Nodes.Find("D:")->Text() == "D: Later"; }, 10000));
    EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\") << "the user's place is kept";
    EXPECT_EQ(Listed(), std::vector<std::string>{"doc.txt"});
    main->Tree_NodeClick(Node("D:"));
    Settle(*main);
    EXPECT_EQ(Listed(), std::vector<std::string>{"back.txt"});
}

} // namespace
} // namespace tarnwick::test
