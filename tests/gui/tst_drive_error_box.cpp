// How dialogs report a failed drive operation: "CRC에러" after -1, the drive-error report after
// 0 when the link's LastError is set, nothing otherwise.

#include "tests/gui/GuiTestSupport.h"
#include "gui/common/DriveErrorBox.h"
#include "gui/common/Prompts.h"
#include "gui/app/AppSession.h"

using namespace velmora;

class DriveErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { ResetAllStores(); }

  void reportFollowsTheResult() {
    PromptRecorder prompts;
    Link& link = Session().DriveLink();
    ReportDriveFailure(link, 1);
    ReportDriveFailure(link, 0);  // LastError still 0: a silent failure shows nothing
    QVERIFY(prompts.Messages().empty());

    ReportDriveFailure(link, -1);
    QCOMPARE(prompts.Texts(), QStringList{"CRC에러"});

    link.SetErrorState(160, 0, link.ReplyStatus(), link.TxHistory());
    prompts.Clear();
    ReportDriveFailure(link, 0);
    QCOMPARE(prompts.Texts(),
             QStringList{"통신 에러입니다.\n해당 드라이버의 전원이 꺼졌거나 통신케이블이 빠졌습니다."});

    // With a drive ID the detail lines follow: the ID line and the five history lines.
    TxHistoryRecords history = link.TxHistory();
    history[0] = TxRecord{65, 600, 3};
    link.SetErrorState(link.LastError(), 3, link.ReplyStatus(), history);
    prompts.Clear();
    ReportDriveFailure(link, 0);
    const QStringList lines = prompts.Texts().value(0).split('\n');
    QCOMPARE(lines.size(), 2 + 1 + 5);
    QVERIFY(lines[2].startsWith(QStringLiteral("드라이버 ID 번호: 3,a0 [")));
    QCOMPARE(lines[3], QStringLiteral(" 0: 41 258 3"));

    // A refusal shows its own code's text, whatever LastError holds.
    link.SetErrorState(link.LastError(), link.ReplyId(), 131, link.TxHistory());
    prompts.Clear();
    ReportDriveFailure(link, kDriveRefused);
    QVERIFY(prompts.Texts().value(0).startsWith(QStringLiteral("운전명령 실패\n -현재모터가 운전중")));
    QVERIFY(prompts.Texts().value(0).contains(QStringLiteral("드라이버 ID 번호: 3,83 [")));

    for (const PromptCall& call : prompts.Messages()) {
      QCOMPARE(call.caption, QStringLiteral("Error Message"));
      QVERIFY(call.icon == PromptIcon::Warning);
      QCOMPARE(call.owner, nullptr);
    }
  }
};

QTEST_MAIN(DriveErrorBoxTest)
#include "tst_drive_error_box.moc"
