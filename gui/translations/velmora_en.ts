<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ko_KR">
<context>
    <name>velmora::CAboutDlg</name>
    <message>
        <source>Velmora 정보</source>
        <translation>About Velmora</translation>
    </message>
    <message>
        <source>Velmora, 버전 1.1 150915</source>
        <translation>Velmora, version 1.1 150915</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>velmora::CCommandViewDlg</name>
    <message>
        <source>Command View Dialog - 요청 %1, 응답 %2, 시간 초과 %3, CRC 오류 %4, 재전송 %5</source>
        <translation>Command View Dialog - requests %1, replies %2, time-outs %3, CRC failures %4, resends %5</translation>
    </message>
    <message>
        <source>프레임 트레이스 저장...</source>
        <translation>Save Frame Trace...</translation>
    </message>
    <message>
        <source>트레이스 (*.txt);;모든 파일 (*)</source>
        <translation>Trace (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>파일을 저장할 수 없습니다.
</source>
        <translation>Cannot save the file.
</translation>
    </message>
</context>
<context>
    <name>velmora::CConnectDialog</name>
    <message>
        <source>이미 연결되어 있습니다.</source>
        <translation>Already connected.</translation>
    </message>
</context>
<context>
    <name>velmora::CCrccal</name>
    <message>
        <source>0에서 255 사이의 정수를 입력하십시오.</source>
        <translation>Please enter an integer between 0 and 255.</translation>
    </message>
</context>
<context>
    <name>velmora::CMainFrame</name>
    <message>
        <source>준비</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>메뉴(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>연결(&amp;C)</source>
        <translation>&amp;Connect</translation>
    </message>
    <message>
        <source>드라이버를 연결합니다.</source>
        <translation>Connects to the drives.</translation>
    </message>
    <message>
        <source>드라이버(&amp;D)</source>
        <translation>&amp;Driver</translation>
    </message>
    <message>
        <source>드라이버정보를 봅니다.</source>
        <translation>Shows the driver information.</translation>
    </message>
    <message>
        <source>파라메타설정(&amp;P)</source>
        <translation>&amp;Parameter Setting</translation>
    </message>
    <message>
        <source>파라메타를 보거나 수정합니다.</source>
        <translation>Shows or changes the parameters.</translation>
    </message>
    <message>
        <source>I/O설정(&amp;I)</source>
        <translation>&amp;I/O Setting</translation>
    </message>
    <message>
        <source>I/O를 설정합니다.</source>
        <translation>Sets up the inputs and outputs.</translation>
    </message>
    <message>
        <source>테스트(&amp;T)</source>
        <translation>&amp;Test</translation>
    </message>
    <message>
        <source>모터테스트를 합니다.</source>
        <translation>Tests a motor.</translation>
    </message>
    <message>
        <source>시퀀스(&amp;S)</source>
        <translation>&amp;Sequence</translation>
    </message>
    <message>
        <source>자동 시퀀스를 지정합니다.</source>
        <translation>Sets up the automatic sequence.</translation>
    </message>
    <message>
        <source>백업/복원…</source>
        <translation>&amp;Backup/Restore…</translation>
    </message>
    <message>
        <source>드라이버 설정을 백업하거나 복원합니다.</source>
        <translation>Backs up or restores the drive settings.</translation>
    </message>
    <message>
        <source>끝내기(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>보기(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>도구 모음 및 도킹 창(&amp;T)</source>
        <translation>&amp;Toolbars and Docking Windows</translation>
    </message>
    <message>
        <source>사용자 지정...</source>
        <translation>Customize...</translation>
    </message>
    <message>
        <source>상태 표시줄(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>통신 명령 VIEW</source>
        <translation>Command VIEW</translation>
    </message>
    <message>
        <source>모타 파라미터</source>
        <translation>Motor Parameters</translation>
    </message>
    <message>
        <source>CRC계산기</source>
        <translation>CRC Calculator</translation>
    </message>
    <message>
        <source>직선보간테스트</source>
        <translation>Linear Interpolation Test</translation>
    </message>
    <message>
        <source>실시간 그래프(&amp;G)</source>
        <translation>Live Plot(&amp;G)</translation>
    </message>
    <message>
        <source>도움말(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Velmora 정보(&amp;A)...</source>
        <translation>&amp;About Velmora...</translation>
    </message>
    <message>
        <source>Office 2007(파랑 스타일)(&amp;B)</source>
        <translation>Office 2007 (&amp;Blue Style)</translation>
    </message>
    <message>
        <source>Office 2007(검정 스타일)(&amp;L)</source>
        <translation>Office 2007 (B&amp;lack Style)</translation>
    </message>
    <message>
        <source>Office 2007(은색 스타일)(&amp;S)</source>
        <translation>Office 2007 (&amp;Silver Style)</translation>
    </message>
    <message>
        <source>Office 2007(바다색 스타일)(&amp;A)</source>
        <translation>Office 2007 (&amp;Aqua Style)</translation>
    </message>
    <message>
        <source>표준</source>
        <translation>Standard</translation>
    </message>
</context>
<context>
    <name>velmora::CVelmoraApp</name>
    <message>
        <source>데모 시뮬레이터: </source>
        <translation>Demo simulator: </translation>
    </message>
</context>
<context>
    <name>velmora::CVelmoraView</name>
    <message>
        <source>2개이상의 드라이버가 연결되어야 합니다.</source>
        <translation>At least two drives must be connected.</translation>
    </message>
</context>
<context>
    <name>velmora::CustomizeDialog</name>
    <message>
        <source>사용자 지정</source>
        <translation>Customize</translation>
    </message>
</context>
<context>
    <name>velmora::FirmwareWindow</name>
    <message>
        <source>다운로드 중입니다. 중단하시겠습니까?</source>
        <translation>A download is running. Stop it?</translation>
    </message>
</context>
<context>
    <name>velmora::FleetDialog</name>
    <message>
        <source>백업/복원</source>
        <translation>Backup/Restore</translation>
    </message>
    <message>
        <source>폴더</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>드라이버와 폴더를 선택하십시오.</source>
        <translation>Choose the drives and a folder.</translation>
    </message>
    <message>
        <source>선택한 드라이버를 백업으로 복원하시겠습니까 ?</source>
        <translation>Restore the selected drives from the backup?</translation>
    </message>
    <message>
        <source>바꾼 백업에 있던 드라이버 %1은(는) 선택되지 않았습니다</source>
        <translation>the backup replaced held drive %1, which was not ticked</translation>
    </message>
    <message>
        <source>%1	폴더에만 있음</source>
        <translation>%1	only in the folder</translation>
    </message>
    <message>
        <source>%1	버스에만 있음</source>
        <translation>%1	only on the bus</translation>
    </message>
    <message>
        <source>차이 없음</source>
        <translation>no difference</translation>
    </message>
    <message>
        <source>복원을 중단하시겠습니까 ?</source>
        <translation>Stop the restore?</translation>
    </message>
</context>
<context>
    <name>velmora::IOSetDialog</name>
    <message>
        <source>초기화 하시겠습니까 ?</source>
        <translation>Reset to the defaults?</translation>
    </message>
    <message>
        <source>불러왔습니다.</source>
        <translation>Loaded.</translation>
    </message>
    <message>
        <source>저장 하시겠습니까 ?</source>
        <translation>Save?</translation>
    </message>
</context>
<context>
    <name>velmora::IoFunctionPicker</name>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>velmora::LinearTest</name>
    <message>
        <source>직선보간테스트</source>
        <translation>Linear Interpolation Test</translation>
    </message>
</context>
<context>
    <name>velmora::LivePlot</name>
    <message>
        <source>파일을 저장할 수 없습니다.
</source>
        <translation>Cannot save the file.
</translation>
    </message>
    <message>
        <source>실시간 그래프</source>
        <translation>Live Plot</translation>
    </message>
    <message>
        <source>일시 정지</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>자동 배율</source>
        <translation>Autoscale</translation>
    </message>
    <message>
        <source>CSV 저장…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>PNG 저장…</source>
        <translation>Save PNG…</translation>
    </message>
    <message>
        <source>계속</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>모터 %1: %2 ms마다 읽는 중</source>
        <translation>Motor %1: polled every %2 ms</translation>
    </message>
    <message>
        <source>모터 %1: 응답 없음</source>
        <translation>Motor %1: no answer</translation>
    </message>
    <message>
        <source>연결되지 않음</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>모터 %1: 폴링 창이 읽은 값</source>
        <translation>Motor %1: readings of the polling window</translation>
    </message>
    <message>
        <source>모터 %1: 다른 창이 통신 중이라 읽지 않음</source>
        <translation>Motor %1: not read while another window uses the link</translation>
    </message>
</context>
<context>
    <name>velmora::MotionWidgets</name>
    <message>
        <source>%1에서 %2 사이의 정수를 입력하십시오.</source>
        <translation>Please enter an integer between %1 and %2.</translation>
    </message>
</context>
<context>
    <name>velmora::MoveTest</name>
    <message>
        <source>실시간 그래프(&amp;G)</source>
        <translation>Live Plot(&amp;G)</translation>
    </message>
</context>
<context>
    <name>velmora::Prompts</name>
    <message>
        <source>메세지</source>
        <translation>Message</translation>
    </message>
</context>
<context>
    <name>velmora::SeqSet</name>
    <message>
        <source>삽입(&amp;I)</source>
        <translation>&amp;Insert</translation>
    </message>
    <message>
        <source>잘라내기(&amp;C)</source>
        <translation>&amp;Cut</translation>
    </message>
    <message>
        <source>지우기(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>저장되었습니다.</source>
        <translation>Saved.</translation>
    </message>
    <message>
        <source>테이블을 저장하였습니다. !</source>
        <translation>The table was saved!</translation>
    </message>
    <message>
        <source>테이블을 읽어 왔습니다 !</source>
        <translation>The table was read!</translation>
    </message>
    <message>
        <source>테이블 운전 중입니다. 정지하시겠습니까 ?</source>
        <translation>The table is running. Stop it?</translation>
    </message>
</context>
</TS>
