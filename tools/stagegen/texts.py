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
    10: ["Connection failed./Please restart the game.", "通信に失敗しました/アプリを再起動してください",
         "連線失敗/請重新啟動遊戲", "连接失败/请重新启动游戏", "통신에 실패했습니다/앱을 다시 시작해 주세요",
         "เชื่อมต่อไม่สำเร็จ/กรุณาเปิดเกมใหม่อีกครั้ง"],
    11: ["Under maintenance./Please come back later.", "メンテナンス中です/しばらくお待ちください",
         "維護中/請稍後再來", "维护中/请稍后再来", "점검 중입니다/잠시 후 다시 와 주세요",
         "ปิดปรับปรุงชั่วคราว/กรุณากลับมาใหม่ภายหลัง"],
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
