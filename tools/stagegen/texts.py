"""The master database "data.db": the game's texts by number and the names of
its characters, one table of each per language."""

import os
import sqlite3

# table suffix per language: English, Japanese, Traditional Chinese,
# Simplified Chinese, Korean, Thai
LANGS = ["", "_ja", "_han", "_kan", "_kr", "_th"]

# text number -> texts in the order of LANGS.  "/" is a line break.
TEXTS = {
    1: ["TAP TO START", "タップしてスタート", "點擊畫面開始", "点击屏幕开始", "터치하여 시작", "แตะเพื่อเริ่ม"],
    2: ["Resume", "ゲームにもどる", "繼續遊戲", "继续游戏", "계속하기", "เล่นต่อ"],
    3: ["Back to Title", "タイトルへもどる", "返回標題畫面", "返回标题画面", "타이틀로 돌아가기", "กลับหน้าแรก"],
    5: ["Unlock this stage?", "このステージを/解放しますか？", "要解鎖這個關卡嗎？", "要解锁这个关卡吗？",
        "이 스테이지를/해금할까요?", "ปลดล็อกด่านนี้ไหม?"],
    7: ["Yes", "はい", "確定", "确定", "예", "ตกลง"],
    8: ["No", "いいえ", "取消", "取消", "아니요", "ยกเลิก"],
    9: ["Connecting...", "通信中...", "連線中...", "连接中...", "통신 중...", "กำลังเชื่อมต่อ..."],
    # The title's prompts (9, 1, 10, 11 and 16) lie on the title's dark band, above
    # the trees' crowns, which holds one line in every language; a line wider than
    # the band is drawn smaller.
    10: ["Connection failed. Restart the game.", "通信に失敗しました。アプリを再起動してください",
         "連線失敗，請重新啟動遊戲", "连接失败，请重新启动游戏", "통신에 실패했습니다. 앱을 다시 시작해 주세요",
         "เชื่อมต่อไม่สำเร็จ กรุณาเปิดเกมใหม่อีกครั้ง"],
    11: ["Under maintenance. Come back later.", "メンテナンス中です。しばらくお待ちください",
         "維護中，請稍後再來", "维护中，请稍后再来", "점검 중입니다. 잠시 후 다시 와 주세요",
         "ปิดปรับปรุงชั่วคราว กรุณากลับมาใหม่ภายหลัง"],
    12: ["Start over?/Your checkpoint will be lost.",
         "最初からやり直しますか？/チェックポイントは消えます", "要從頭開始嗎？/檢查點將會消失",
         "要从头开始吗？/检查点将会消失", "처음부터 다시 할까요?/체크포인트가 사라집니다",
         "เริ่มใหม่ตั้งแต่ต้นไหม?/เช็กพอยต์จะหายไป"],
    13: ["Come back tomorrow/for more coins!", "明日もログインして/コインをゲットしよう！",
         "明天也要登入/領取更多金幣！", "明天也要登录/领取更多金币！", "내일도 접속해서/코인을 더 받으세요!",
         "พรุ่งนี้มาล็อกอินอีกนะ/รับเหรียญเพิ่มอีก!"],
    14: ["Buy this character?", "このキャラクターを/購入しますか？", "要購買這個角色嗎？", "要购买这个角色吗？",
         "이 캐릭터를/구매할까요?", "ซื้อตัวละครนี้ไหม?"],
    15: ["Use %d coins", "%dコインを使います", "使用%d枚金幣", "使用%d枚金币", "%d코인을 사용합니다",
         "ใช้ %d เหรียญ"],
    # The title's prompt while the save data cannot be read.
    16: ["SAVE DATA UNREADABLE", "セーブデータを読み込めません", "無法讀取存檔資料", "无法读取存档数据",
         "저장 데이터를 읽을 수 없습니다", "ไม่สามารถอ่านข้อมูลเซฟได้"],
    # The alerts about the save data: their title, unreadable save data, a failed write.
    17: ["Save data", "セーブデータ", "存檔資料", "存档数据", "저장 데이터", "ข้อมูลเซฟ"],
    # The title's alert that the save data cannot be read; the full path of the save
    # data file follows on a line of its own.
    18: ["The game's save data cannot be read (the file is missing or damaged, or the disk is full). "
         "Nothing has been changed. Restore the file from a backup or free some disk space, then start the game "
         "again. Without a backup, choose \"Start as a new player\" on the title. The save data file is:",
         "セーブデータを読み込めません（ファイルがない、破損している、またはディスクの空きが不足しています）。"
         "何も変更していません。バックアップからファイルを元に戻すか、ディスクの空きを増やしてから、"
         "ゲームを再起動してください。バックアップがない場合は、タイトルの「新しいプレイヤーで始める」を"
         "選んでください。セーブデータのファイル：",
         "無法讀取遊戲的存檔資料（檔案不存在、已損壞，或磁碟已滿）。未做任何變更。"
         "請從備份還原檔案或釋放磁碟空間，然後重新啟動遊戲；若沒有備份，請在標題畫面選擇「以新玩家開始」。"
         "存檔資料檔案：",
         "无法读取游戏的存档数据（文件不存在、已损坏，或磁盘已满）。未做任何更改。"
         "请从备份恢复文件或释放磁盘空间，然后重新启动游戏；如果没有备份，请在标题画面选择“以新玩家开始”。"
         "存档数据文件：",
         "게임의 저장 데이터를 읽을 수 없습니다(파일이 없거나 손상되었거나 디스크 공간이 부족합니다). "
         "아무것도 변경하지 않았습니다. 백업에서 파일을 복원하거나 디스크 공간을 확보한 뒤 게임을 다시 시작해 "
         "주세요. 백업이 없다면 타이틀에서 '새 플레이어로 시작'을 선택해 주세요. 저장 데이터 파일:",
         "ไม่สามารถอ่านข้อมูลเซฟของเกมได้ (ไม่มีไฟล์ ไฟล์เสียหาย หรือดิสก์เต็ม) ยังไม่มีการเปลี่ยนแปลงใด ๆ "
         "กรุณากู้คืนไฟล์จากข้อมูลสำรองหรือเพิ่มพื้นที่ว่างในดิสก์ แล้วเริ่มเกมใหม่อีกครั้ง "
         "หากไม่มีข้อมูลสำรอง ให้เลือก \"เริ่มเป็นผู้เล่นใหม่\" ที่หน้าแรก ไฟล์ข้อมูลเซฟ:"],
    # The settings file could not be read; the place of the kept file follows on a line of its own.
    19: ["Settings", "設定", "設定", "设置", "설정", "การตั้งค่า"],
    20: ["The settings file could not be read, so the settings were reset: the language, sound, "
         "characters and game server address are back to their defaults. Your save data is not affected. "
         "The damaged file was kept as:",
         "設定ファイルを読み込めなかったため、設定を初期化しました。言語、サウンド、キャラクター、"
         "ゲームサーバーのアドレスは初期値に戻っています。セーブデータには影響ありません。"
         "破損したファイルの保存先：",
         "無法讀取設定檔，因此設定已重設：語言、音效、角色與遊戲伺服器位址都已恢復為預設值。"
         "您的存檔資料不受影響。損壞的檔案已保留於：",
         "无法读取设置文件，因此设置已重置：语言、声音、角色和游戏服务器地址均已恢复为默认值。"
         "您的存档数据不受影响。损坏的文件已保留在：",
         "설정 파일을 읽을 수 없어 설정을 초기화했습니다. 언어, 사운드, 캐릭터, 게임 서버 주소가 "
         "기본값으로 돌아갔습니다. 저장 데이터에는 영향이 없습니다. 손상된 파일은 다음 위치에 보관했습니다:",
         "ไม่สามารถอ่านไฟล์การตั้งค่าได้ จึงรีเซ็ตการตั้งค่าแล้ว: ภาษา เสียง ตัวละคร "
         "และที่อยู่เซิร์ฟเวอร์เกมกลับเป็นค่าเริ่มต้น ข้อมูลเซฟของคุณไม่ได้รับผลกระทบ "
         "ไฟล์ที่เสียหายถูกเก็บไว้ที่:"],
    21: ["Your progress could not be saved (the disk may be full or the folder read-only). "
         "What you play now may not be kept. Free some disk space, then start the game again.",
         "進行状況を保存できませんでした（ディスクの空き不足、またはフォルダーが書き込み禁止の可能性があります）。"
         "これからのプレイ内容は残らないことがあります。ディスクの空きを増やしてから、ゲームを再起動してください。",
         "無法儲存遊戲進度（磁碟可能已滿或資料夾為唯讀）。接下來的遊玩內容可能不會保留。"
         "請釋放磁碟空間，然後重新啟動遊戲。",
         "无法保存游戏进度（磁盘可能已满或文件夹为只读）。接下来的游玩内容可能不会保留。"
         "请释放磁盘空间，然后重新启动游戏。",
         "진행 상황을 저장할 수 없습니다(디스크 공간이 부족하거나 폴더가 읽기 전용일 수 있습니다). "
         "지금부터의 플레이 내용은 남지 않을 수 있습니다. 디스크 공간을 확보한 뒤 게임을 다시 시작해 주세요.",
         "ไม่สามารถบันทึกความคืบหน้าได้ (ดิสก์อาจเต็มหรือโฟลเดอร์เป็นแบบอ่านอย่างเดียว) "
         "สิ่งที่เล่นต่อจากนี้อาจไม่ถูกเก็บไว้ กรุณาเพิ่มพื้นที่ว่างในดิสก์ แล้วเริ่มเกมใหม่อีกครั้ง"],
    # Work outside the game that failed: no rewarded movie, no browser, no share choices
    # (the address or the screenshot's place follows on a line of its own).
    22: ["No movie is available now.", "現在ご覧いただける動画はありません。", "目前沒有可觀看的影片。",
         "目前没有可观看的视频。", "지금은 볼 수 있는 동영상이 없습니다.", "ขณะนี้ไม่มีวิดีโอให้รับชม"],
    23: ["The page could not be opened in a browser:", "ページをブラウザーで開けませんでした：",
         "無法在瀏覽器中開啟此頁面：", "无法在浏览器中打开此页面：", "브라우저에서 페이지를 열 수 없습니다:",
         "ไม่สามารถเปิดหน้านี้ในเบราว์เซอร์ได้:"],
    24: ["The share choices could not be shown, and no screenshot could be saved.",
         "共有メニューを表示できず、スクリーンショットも保存できませんでした。",
         "無法顯示分享選項，也無法儲存螢幕截圖。", "无法显示分享选项，也无法保存截图。",
         "공유 메뉴를 표시할 수 없고 스크린샷도 저장할 수 없습니다.",
         "ไม่สามารถแสดงตัวเลือกการแชร์ และไม่สามารถบันทึกภาพหน้าจอได้"],
    25: ["The share choices could not be shown. Your screenshot is saved as:",
         "共有メニューを表示できませんでした。スクリーンショットの保存先：",
         "無法顯示分享選項。螢幕截圖已儲存於：", "无法显示分享选项。截图已保存在：",
         "공유 메뉴를 표시할 수 없습니다. 스크린샷 저장 위치:",
         "ไม่สามารถแสดงตัวเลือกการแชร์ได้ ภาพหน้าจอถูกบันทึกไว้ที่:"],
    # The settings were reset while the save data cannot be read either: text 20
    # without its word that the save data is not affected (the place of the kept
    # file follows).
    26: ["The settings file could not be read, so the settings were reset: the language, sound, "
         "characters and game server address are back to their defaults. The damaged file was kept as:",
         "設定ファイルを読み込めなかったため、設定を初期化しました。言語、サウンド、キャラクター、"
         "ゲームサーバーのアドレスは初期値に戻っています。破損したファイルの保存先：",
         "無法讀取設定檔，因此設定已重設：語言、音效、角色與遊戲伺服器位址都已恢復為預設值。損壞的檔案已保留於：",
         "无法读取设置文件，因此设置已重置：语言、声音、角色和游戏服务器地址均已恢复为默认值。损坏的文件已保留在：",
         "설정 파일을 읽을 수 없어 설정을 초기화했습니다. 언어, 사운드, 캐릭터, 게임 서버 주소가 "
         "기본값으로 돌아갔습니다. 손상된 파일은 다음 위치에 보관했습니다:",
         "ไม่สามารถอ่านไฟล์การตั้งค่าได้ จึงรีเซ็ตการตั้งค่าแล้ว: ภาษา เสียง ตัวละคร "
         "และที่อยู่เซิร์ฟเวอร์เกมกลับเป็นค่าเริ่มต้น ไฟล์ที่เสียหายถูกเก็บไว้ที่:"],
    # The settings file could not be read, nor moved aside: it stays where it is and
    # no setting is saved over it (its place follows).
    27: ["The settings file could not be read, and it could not be moved aside, so it was left as it is. "
         "The settings are at their defaults for now, and changes to them will not be saved until that file is "
         "moved or removed. The file is:",
         "設定ファイルを読み込めず、別の名前で残すこともできなかったため、ファイルはそのままにしてあります。"
         "設定は今のところ初期値で、そのファイルを移動するか削除するまで、設定の変更は保存されません。"
         "ファイルの場所：",
         "無法讀取設定檔，也無法將它改名保留，因此檔案保持原狀。目前設定為預設值，"
         "在移動或刪除該檔案之前，設定的變更都不會被儲存。檔案位置：",
         "无法读取设置文件，也无法将它改名保留，因此文件保持原样。目前设置为默认值，"
         "在移动或删除该文件之前，设置的更改都不会被保存。文件位置：",
         "설정 파일을 읽을 수 없고 다른 이름으로 옮겨 둘 수도 없어 그대로 두었습니다. 지금은 설정이 "
         "기본값이며, 그 파일을 옮기거나 삭제할 때까지 설정 변경은 저장되지 않습니다. 파일 위치:",
         "ไม่สามารถอ่านไฟล์การตั้งค่าได้ และไม่สามารถย้ายไปเก็บไว้ในชื่ออื่นได้ จึงปล่อยไว้ตามเดิม "
         "ขณะนี้การตั้งค่าเป็นค่าเริ่มต้น และการเปลี่ยนแปลงการตั้งค่าจะไม่ถูกบันทึกจนกว่าจะย้ายหรือลบไฟล์นั้น "
         "ไฟล์อยู่ที่:"],
    # The way forward from unreadable save data: the title's button, and the popup
    # that asks to confirm it (its title, what is lost, and where the unreadable
    # file will be kept, whose place follows).
    28: ["Start as a new player", "新しいプレイヤーで始める", "以新玩家開始", "以新玩家开始", "새 플레이어로 시작",
         "เริ่มเป็นผู้เล่นใหม่"],
    29: ["Start again as a new player?", "新しいプレイヤーで始めますか？", "要以新玩家重新開始嗎？",
         "要以新玩家重新开始吗？", "새 플레이어로 다시 시작할까요?", "เริ่มใหม่เป็นผู้เล่นใหม่ไหม?"],
    30: ["Your progress, coins and characters, and any gifts waiting for you, will be lost.",
         "これまでの進行状況、コイン、キャラクター、受け取っていないプレゼントは失われます。",
         "目前的遊戲進度、金幣、角色以及尚未領取的禮物都將會消失。",
         "目前的游戏进度、金币、角色以及尚未领取的礼物都将会消失。",
         "지금까지의 진행 상황, 코인, 캐릭터와 받지 않은 선물이 모두 사라집니다.",
         "ความคืบหน้า เหรียญ ตัวละคร และของขวัญที่ยังไม่ได้รับจะหายไปทั้งหมด"],
    31: ["The unreadable save data will be kept as:", "読み込めないセーブデータの保存先：",
         "無法讀取的存檔資料將保留於：", "无法读取的存档数据将保留在：",
         "읽을 수 없는 저장 데이터는 다음 위치에 보관됩니다:", "ข้อมูลเซฟที่อ่านไม่ได้จะถูกเก็บไว้ที่:"],
    # A new start that could not be made: nothing changed (the folder that could not
    # be written follows on a line of its own).
    32: ["Nothing has been changed: the game could not write in this folder, so it could not start as a new "
         "player. Make the folder writable or free some disk space, then try again. The folder is:",
         "何も変更していません。このフォルダーに書き込めなかったため、新しいプレイヤーで始められませんでした。"
         "フォルダーを書き込み可能にするか、ディスクの空きを増やしてから、もう一度お試しください。フォルダーの場所：",
         "未做任何變更：遊戲無法寫入此資料夾，因此無法以新玩家開始。請讓資料夾可寫入或釋放磁碟空間，然後再試一次。"
         "資料夾位置：",
         "未做任何更改：游戏无法写入此文件夹，因此无法以新玩家开始。请让文件夹可写入或释放磁盘空间，然后再试一次。"
         "文件夹位置：",
         "아무것도 변경하지 않았습니다. 이 폴더에 쓸 수 없어 새 플레이어로 시작할 수 없었습니다. 폴더를 쓰기 "
         "가능하게 하거나 디스크 공간을 확보한 뒤 다시 시도해 주세요. 폴더 위치:",
         "ยังไม่มีการเปลี่ยนแปลงใด ๆ เกมเขียนลงในโฟลเดอร์นี้ไม่ได้ จึงเริ่มเป็นผู้เล่นใหม่ไม่ได้ "
         "กรุณาทำให้โฟลเดอร์เขียนได้หรือเพิ่มพื้นที่ว่างในดิสก์ แล้วลองอีกครั้ง โฟลเดอร์อยู่ที่:"],
    # Text 18 for a save data file that the game may not open, or not write: fixing its
    # permissions keeps the progress (the full path of the file follows).
    33: ["The game may not open its save data file: the permissions of the file (or of its folder) keep the "
         "game from reading or writing it. Nothing has been changed. Give your user permission to read and "
         "write it, then start the game again: your progress is still in the file. \"Start as a new player\" "
         "on the title would leave it behind. The save data file is:",
         "セーブデータのファイルを開く権限がありません。ファイル（またはフォルダー）のアクセス権のため、"
         "ゲームが読み書きできません。何も変更していません。お使いのユーザーに読み書きの権限を与えてから、"
         "ゲームを再起動してください。進行状況はファイルに残っています。タイトルの「新しいプレイヤーで始める」を"
         "選ぶと、このファイルは使われなくなります。セーブデータのファイル：",
         "遊戲沒有權限開啟存檔資料檔案：檔案（或其資料夾）的權限使遊戲無法讀取或寫入。未做任何變更。"
         "請給予您的使用者讀寫權限，然後重新啟動遊戲；您的進度仍保存在檔案中。在標題畫面選擇「以新玩家開始」"
         "將不再使用此檔案。存檔資料檔案：",
         "游戏没有权限打开存档数据文件：文件（或其文件夹）的权限使游戏无法读取或写入。未做任何更改。"
         "请给予您的用户读写权限，然后重新启动游戏；您的进度仍保存在文件中。在标题画面选择“以新玩家开始”"
         "将不再使用此文件。存档数据文件：",
         "게임에 저장 데이터 파일을 열 권한이 없습니다. 파일(또는 폴더)의 권한 때문에 게임이 읽거나 쓸 "
         "수 없습니다. 아무것도 변경하지 않았습니다. 사용자에게 읽기 및 쓰기 권한을 준 뒤 게임을 다시 시작해 "
         "주세요. 진행 상황은 파일에 그대로 남아 있습니다. 타이틀에서 '새 플레이어로 시작'을 선택하면 이 "
         "파일은 더 이상 사용되지 않습니다. 저장 데이터 파일:",
         "เกมไม่มีสิทธิ์เปิดไฟล์ข้อมูลเซฟ สิทธิ์ของไฟล์ (หรือโฟลเดอร์) ทำให้เกมอ่านหรือเขียนไฟล์ไม่ได้ "
         "ยังไม่มีการเปลี่ยนแปลงใด ๆ กรุณาให้สิทธิ์อ่านและเขียนแก่ผู้ใช้ของคุณ แล้วเริ่มเกมใหม่อีกครั้ง "
         "ความคืบหน้าของคุณยังอยู่ในไฟล์ หากเลือก \"เริ่มเป็นผู้เล่นใหม่\" ที่หน้าแรก ไฟล์นี้จะไม่ถูกใช้อีก "
         "ไฟล์ข้อมูลเซฟ:"],
    # Text 18 for a save data file in its place that the game cannot open for a reason
    # outside the file: a folder path longer than SQLite takes, or no file descriptor
    # left (closing other programs frees none of the game's: a higher limit does). A
    # new start changes nothing then (the full path of the file follows).
    34: ["The game cannot open its save data file, though the file is in its place: its folder's path is longer "
         "than the roughly 500 bytes the game can open, or the game has no file descriptors left. Nothing has been "
         "changed; your progress may still be in the file. Move the folder to a shorter path and set XDG_DATA_HOME "
         "to the folder above it, or raise the game's limit of open file descriptors (ulimit -n), then start the game again. "
         "While it cannot be opened, \"Start as a new player\" on the title changes nothing. The save data file "
         "is:",
         "セーブデータのファイルは元の場所にありますが、ゲームが開けません。フォルダーのパスがゲームの開ける長さ"
         "（約500バイト）を超えているか、ゲームが使えるファイルディスクリプターが残っていません。"
         "何も変更していません。進行状況はファイルに残っている可能性があります。フォルダーをパスの短い場所に移して"
         "XDG_DATA_HOMEをその一つ上のフォルダーに設定するか、ゲームが開けるファイルディスクリプターの上限"
         "（ulimit -n）を引き上げてから、ゲームを再起動してください。ファイルを開けない間は、タイトルの「新しいプレイヤーで始める」を"
         "選んでも何も変わりません。セーブデータのファイル：",
         "存檔資料檔案仍在原處，但遊戲無法開啟它：其資料夾的路徑超過遊戲可開啟的約500位元組，"
         "或遊戲已沒有可用的檔案描述元。未做任何變更，您的進度可能仍保存在檔案中。"
         "請將資料夾移到路徑較短的位置，並將XDG_DATA_HOME設為它的上一層資料夾，或提高遊戲可開啟的檔案描述元上限（ulimit -n），"
         "然後重新啟動遊戲。在檔案無法開啟期間，於標題畫面選擇「以新玩家開始」不會有任何變更。存檔資料檔案：",
         "存档数据文件仍在原处，但游戏无法打开它：其文件夹的路径超过了游戏可打开的约500字节，"
         "或者游戏已没有可用的文件描述符。未做任何更改，您的进度可能仍保存在文件中。"
         "请将文件夹移到路径较短的位置，并将XDG_DATA_HOME设为它的上一级文件夹，或者提高游戏可打开的文件描述符上限（ulimit -n），"
         "然后重新启动游戏。在文件无法打开期间，在标题画面选择“以新玩家开始”不会有任何更改。存档数据文件：",
         "저장 데이터 파일은 제자리에 있지만 게임이 열 수 없습니다. 폴더 경로가 게임이 열 수 있는 약 500바이트보다 "
         "길거나, 게임이 사용할 수 있는 파일 디스크립터가 남아 있지 않습니다. 아무것도 변경하지 않았으며, 진행 상황은 "
         "파일에 남아 있을 수 있습니다. 폴더를 경로가 짧은 곳으로 옮기고 XDG_DATA_HOME을 그 상위 폴더로 "
         "설정하거나, 게임이 열 수 있는 파일 디스크립터 한도(ulimit -n)를 높인 뒤 게임을 다시 시작해 주세요. 파일을 열 수 없는 "
         "동안에는 타이틀에서 '새 플레이어로 시작'을 선택해도 아무것도 바뀌지 않습니다. 저장 데이터 파일:",
         "ไฟล์ข้อมูลเซฟยังอยู่ที่เดิม แต่เกมเปิดไฟล์ไม่ได้ เพราะพาธของโฟลเดอร์ยาวเกินประมาณ 500 ไบต์ที่เกมเปิดได้ "
         "หรือเกมไม่มีไฟล์ดีสคริปเตอร์เหลือให้ใช้ ยังไม่มีการเปลี่ยนแปลงใด ๆ และความคืบหน้าของคุณอาจยังอยู่ในไฟล์ "
         "กรุณาย้ายโฟลเดอร์ไปไว้ที่ที่พาธสั้นกว่า แล้วตั้งค่า XDG_DATA_HOME เป็นโฟลเดอร์ที่อยู่เหนือโฟลเดอร์นั้น "
         "หรือเพิ่มขีดจำกัดจำนวนไฟล์ดีสคริปเตอร์ที่เกมเปิดได้ (ulimit -n) แล้วเริ่มเกมใหม่อีกครั้ง ระหว่างที่ยังเปิดไฟล์ไม่ได้ "
         "การเลือก \"เริ่มเป็นผู้เล่นใหม่\" ที่หน้าแรกจะไม่เปลี่ยนแปลงอะไรเลย ไฟล์ข้อมูลเซฟ:"],
    # Texts 30 and 31 in the question of text 29 while the save data file is in its
    # place but cannot be opened (text 34): nothing is lost or kept.
    35: ["Nothing will change: the game cannot open its save data file now, so it cannot start as a new player "
         "either. The file stays where it is.",
         "何も変わりません。今はセーブデータのファイルを開けないため、新しいプレイヤーで始めることもできません。"
         "ファイルはそのまま残ります。",
         "不會有任何變更：遊戲目前無法開啟存檔資料檔案，因此也無法以新玩家開始。檔案會保留在原處。",
         "不会有任何更改：游戏目前无法打开存档数据文件，因此也无法以新玩家开始。文件会保留在原处。",
         "아무것도 바뀌지 않습니다. 지금은 게임이 저장 데이터 파일을 열 수 없어 새 플레이어로 시작할 수도 "
         "없습니다. 파일은 그대로 남습니다.",
         "จะไม่มีการเปลี่ยนแปลงใด ๆ ขณะนี้เกมเปิดไฟล์ข้อมูลเซฟไม่ได้ จึงเริ่มเป็นผู้เล่นใหม่ไม่ได้เช่นกัน "
         "ไฟล์จะยังอยู่ที่เดิม"],
    # Text 21 for a write that failed for want of a file descriptor (the game has
    # as many open as its limit allows): a higher limit is the way, not disk space.
    36: ["Your progress could not be saved (the game has no file descriptors left). What you play now may not "
         "be kept. Raise the game's limit of open file descriptors (ulimit -n), then start the game again.",
         "進行状況を保存できませんでした（ゲームが使えるファイルディスクリプターが残っていません）。"
         "これからのプレイ内容は残らないことがあります。ゲームが開けるファイルディスクリプターの上限（ulimit -n）を"
         "引き上げてから、ゲームを再起動してください。",
         "無法儲存遊戲進度（遊戲已沒有可用的檔案描述元）。接下來的遊玩內容可能不會保留。"
         "請提高遊戲可開啟的檔案描述元上限（ulimit -n），然後重新啟動遊戲。",
         "无法保存游戏进度（游戏已没有可用的文件描述符）。接下来的游玩内容可能不会保留。"
         "请提高游戏可打开的文件描述符上限（ulimit -n），然后重新启动游戏。",
         "진행 상황을 저장할 수 없습니다(게임이 사용할 수 있는 파일 디스크립터가 남아 있지 않습니다). "
         "지금부터의 플레이 내용은 남지 않을 수 있습니다. 게임이 열 수 있는 파일 디스크립터 한도(ulimit -n)를 높인 뒤 "
         "게임을 다시 시작해 주세요.",
         "ไม่สามารถบันทึกความคืบหน้าได้ (เกมไม่มีไฟล์ดีสคริปเตอร์เหลือให้ใช้) สิ่งที่เล่นต่อจากนี้อาจไม่ถูกเก็บไว้ "
         "กรุณาเพิ่มขีดจำกัดจำนวนไฟล์ดีสคริปเตอร์ที่เกมเปิดได้ (ulimit -n) แล้วเริ่มเกมใหม่อีกครั้ง"],
    # The title's prompt in the place of text 10 when the game's own server was not
    # started because the limit of open files (ulimit -n) would leave the game too
    # few descriptors beside it: restarting does not help, a higher limit does. %d is
    # the limit that would do. One line, as every prompt.
    37: ["Server not started: raise ulimit -n to %d", "サーバー未起動：ulimit -n を%d以上にしてください",
         "伺服器未啟動：請將 ulimit -n 提高到 %d", "服务器未启动：请将 ulimit -n 提高到 %d",
         "서버 미시작: ulimit -n을 %d 이상으로 높여 주세요", "เซิร์ฟเวอร์ไม่ได้เริ่ม: เพิ่ม ulimit -n เป็น %d"],
}

# character number -> (upper side, lower side), each in the order of LANGS.
# The two runners of a number are twins of the same animal.
NAMES = {
    1: (["Cappy", "キャッピー", "小帽", "小帽", "캐피", "แคปปี้"], ["Cappa", "キャッパ", "帽帽", "帽帽", "캐파", "แคปปา"]),
    2: (["Croaky", "ケロ", "呱呱", "呱呱", "개굴이", "อ๊บอ๊บ"], ["Hoppy", "ピョン", "跳跳", "跳跳", "폴짝이", "ฮ็อปปี้"]),
    3: (["Peep", "ピヨ", "啾啾", "啾啾", "삐약이", "เจี๊ยบ"], ["Cheep", "ピピ", "嘰嘰", "叽叽", "삐삐", "ปิ๊บ"]),
    4: (["Finn", "フィン", "小鰭", "小鳍", "핀", "ฟิน"], ["Gill", "ギル", "小鰓", "小鳃", "길", "กิล"]),
    5: (["Bunny", "ウサミ", "兔兔", "兔兔", "토순이", "บันนี่"], ["Mimi", "ミミ", "咪咪", "咪咪", "미미", "มีมี่"]),
    6: (["Foxy", "フォクシー", "小狐", "小狐", "폭시", "ฟ็อกซี่"], ["Coco", "ココ", "可可", "可可", "코코", "โคโค่"]),
    7: (["Luna", "ルナ", "露娜", "露娜", "루나", "ลูน่า"], ["Kuro", "クロ", "小黑", "小黑", "쿠로", "คุโระ"]),
    8: (["Sakura", "さくら", "小櫻", "小樱", "사쿠라", "ซากุระ"], ["Hana", "はな", "小花", "小花", "하나", "ฮานะ"]),
    9: (["Pen", "ペン", "企企", "企企", "펭이", "เพ็น"], ["Gwen", "グウェン", "鵝鵝", "鹅鹅", "귄이", "เกวน"]),
    10: (["Marin", "マリン", "小海", "小海", "마린", "มาริน"], ["Aqua", "アクア", "小藍", "小蓝", "아쿠아", "อควา"]),
    101: (["Mama Duck", "ママガモ", "鴨媽媽", "鸭妈妈", "엄마 오리", "แม่เป็ด"],
          ["Papa Duck", "パパガモ", "鴨爸爸", "鸭爸爸", "아빠 오리", "พ่อเป็ด"]),
    102: (["Merlin", "マーリン", "梅林", "梅林", "멀린", "เมอร์ลิน"],
          ["Morgana", "モルガナ", "摩根娜", "摩根娜", "모르가나", "มอร์กานา"]),
    103: (["King", "キング", "國王", "国王", "킹", "คิง"], ["Queen", "クイーン", "女王", "女王", "퀸", "ควีน"]),
    104: (["Panpan", "パンパン", "盼盼", "盼盼", "판판", "ปันปัน"], ["Lanlan", "ランラン", "蘭蘭", "兰兰", "란란", "หลันหลัน"]),
    105: (["Robo", "ロボ", "機器人", "机器人", "로보", "โรโบ"], ["Mecha", "メカ", "機甲", "机甲", "메카", "เมคา"]),
}


def write_db(path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    try:
        db.execute("PRAGMA page_size=4096")
        db.execute("PRAGMA journal_mode=DELETE")
        with db:
            for k, suffix in enumerate(LANGS):
                db.execute("CREATE TABLE stringval%s(no integer not null primary key, text text not null)" % suffix)
                db.execute("CREATE TABLE charaname%s(no integer not null primary key, file_no integer not null, "
                           "pos integer not null, name text not null)" % suffix)
                for no in sorted(TEXTS):
                    db.execute("INSERT INTO stringval%s(no, text) VALUES(?, ?)" % suffix, (no, TEXTS[no][k]))
                row = 1
                for chara in sorted(NAMES):
                    for pos, names in ((1, NAMES[chara][0]), (2, NAMES[chara][1])):
                        db.execute("INSERT INTO charaname%s(no, file_no, pos, name) VALUES(?, ?, ?, ?)" % suffix,
                                   (row, chara, pos, names[k]))
                        row += 1
        db.execute("VACUUM")
    finally:
        db.close()
