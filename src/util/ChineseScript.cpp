#include "util/ChineseScript.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <bitset>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace dh {
namespace {

// Traditional forms of characters that have a simplified form, ordered by the
// simplified counterpart; only membership is used ("鹼" occurs twice).
constexpr char16_t kTraditional[] =
    u"萬與專業叢東絲丟兩嚴喪個臨為麗舉義烏樂喬習鄉書買亂爭虧亙亞產畝親褻億僅從侖倉儀們價眾優會傴傘偉傳傷倀倫"
    u"傖偽佇體僉俠侶僥偵側僑儈儕儂俁儔儼倆儷儉債傾傯僂僨償儻儐儲儺兒兌兗黨蘭關興茲養獸囅內岡冊寫軍農馮沖決況"
    u"凍淨淒涼減湊凜鳳鳧憑凱擊鑿芻劉則剛創刪別剄剎劊劌剴劑剮劍剝劇勸辦務勱動勵勁勞勢勛勻匭匱區醫華協單賣盧鹵"
    u"臥衛卻巹廠廳歷厲壓厭厙廁廂厴廈廚廄縣參雙發變敘疊葉號嘆嘰嚇呂嗎噸聽啟吳吶嘸囈嘔嚦唄員咼嗆嗚詠嚨嚀"
    u"響啞噠嘵嗶噦嘩噲嚌噥喲嘜嘮嗩喚嘖嗇囀嚙嘯噴嘍嚳囁噯噓嚶囑嚕囂團園囪圍圇國圖圓聖壙場壞塊堅壇壢壩塢墳墜壟"
    u"壚壘墾堊墊埡塏塒塤堝塹墮牆壯聲殼壺處備復夠頭夾奪奩奐奮獎奧妝婦媽嫵嫗媯姍婁婭嬈嬌孌娛媧嫻嬰嬋嬸媼嬡嬪嬙"
    u"嬤孫學孿寧寶實寵審憲宮寬賓寢對尋導壽將爾塵嘗堯尷盡層屜屆屬屢屨嶼歲豈嶇崗峴嵐島嶺巋嶧峽嶠崢巒嶗崍嶄嶸崳"
    u"嶁巔鞏胇幣帥師幃帳幟帶幀幫幬幘幗冪廣慶廬廡庫應廟龐廢廩開異棄弒張彌弳彎彈強歸當錄彥徹徑徠憶懺憂愾懷態慫"
    u"憮慪悵愴憐總懟懌戀恆懇惡慟懨愷惻"
    u"惱惲悅愨懸慳憫驚懼慘懲憊愜慚憚慣慍憤憒懾懣懶懍戇戔戲戧戰戩戶執擴捫掃揚擾撫拋摶摳掄搶護報擔擬攏揀擁攔擰"
    u"撥擇摯攣撾撻挾撓擋撟掙擠揮撈損撿換搗據擄摑擲摻摜攬撳攙擱摟攪攜攝攄擺搖擯攤攖撐攆擷擼攛擻攢敵斂數齋斕斬"
    u"斷無舊時曠曇晝顯晉曉曄暈暉暫曖朮機殺雜權條來楊榪極構樅樞棗櫪棖槍楓梟檸檉梔柵標棧櫛櫳棟櫨櫟欄樹棲樣欒椏"
    u"橈楨檔榿橋樺檜槳樁夢檢櫺槨櫝槧欏橢樓欖櫬櫚櫸檻檳櫧橫檣櫻櫫櫥櫓櫞檁歡歟歐殲歿殤殘殞殮殫殯毆毀轂畢斃氈毿"
    u"氌氣氫氬氳汆匯漢湯洶溝沒灃漚瀝淪"
    u"滄溈滬濘淚澩瀧瀘濼瀉潑澤涇潔灑窪浹淺漿澆湞濁測澮濟瀏渾滸濃潯濤澇淶漣潿渦渙滌潤澗漲澀澱淵淥漬瀆漸澠漁瀋"
    u"滲溫灣濕潰濺漵潷滾滯灩灄滿瀅濾濫灤濱灘瀠瀟瀲濰潛瀦瀾瀨瀕灝滅燈靈災燦煬爐燉煒熗點煉熾爍爛烴燭煙煩燒燁燴"
    u"燙燼熱煥燜燾愛爺牘牽犧犢狀獷猶狽獰獨狹獅獪猙獄猻獫獵獼玀豬貓獻獺璣瑪瑋環現璽玨琺瓏琿璉瑣瓊瑤璦瓔瓚甌電"
    u"畫暢畬疇癤療瘧癘瘍瘡瘋癰痙癢癆瘓癇痺癉瘞癟癱癮癭癩癬癲皚皺皸盞鹽監蓋盜盤瞇著睜睞瞼睪瞞矚矯磯礬礦碭碼磚"
    u"硨硯礪礱礫礎碩硤磽確鹼礙磧磣鹼礡"
    u"禮檷禎禱禍稟祿禪離禿稈種祕積稱穢稅穌穩穡窮竊竅窯竄窩窺竇窶豎競篤筍筆筧箋籠籩篳篩箏籌簽簡簀篋籜籮簞簫簣"
    u"簍籃籬籪籟糴類糶糲粵糞糧糝緊縶糾紆紅紂纖紇約級紈纊紀紉緯紜純紕紗綱納縱綸紛紙紋紡紐紓線紺紲紱練組紳細織"
    u"終縐絆紼絀紹繹經紿綁絨結繞絎繪給絢絳絡絕絞統綆綃絹繡綏絛繼綈績緒綾續綺緋綽緄繩維綿綬繃綢綹綣綜綻綰綠綴"
    u"緇緙緗緘緬纜緹緲緝繢緦綞緞緶緱縋緩締縷編緡緣縉縛縟縝縫縞纏縭縊縑繽縹縵縲纓縮繆繅纈繚繕繒繾繰繯繳纘罌網"
    u"羅罰罷羆羈羥羨翹耬聳恥聶聾職聹聯"
    u"聵聰肅腸膚骯腎腫脹脅冑膽勝朧臚脛膠脈膾臟臍腦膿臠腳脫腡臉臘膩膃騰臏輿艤艦艙艫艱艷藝節羋薌蕪蘆蓯葦藶莧萇"
    u"蒼苧蘇蘋莖蘢蔦塋煢繭荊莢蕘蓽蕎薈薺蕩榮葷滎犖熒蕁藎蓀蔭葒藥蒞萊蓮蒔萵薟獲蕕瑩鶯蘿螢營縈蕭薩蔥蕆蕢蔣蔞藍"
    u"薊蘺蕷鎣驀薔蘞藺藹蘄蘊藪蘚虜慮虛虯雖蝦蠆蝕蟻螞蠶蜆蠱蠣蟶蠻蟄蛺蟯螄蠐蛻蝸蠟蠅蟈蟬蠍螻蠑蠷釁銜補襯袞襖裊"
    u"襪襲裝襠褳襝褲襉褸襤見觀規覓視覘覽覺覬覡覿覦覯覲覷觴觸觶譽謄計訂訃認譏訐訌討讓訕訖訓議訊記講諱謳詎訝訥"
    u"許訛論訟諷設訪訣証詁訶評詛識詐訴"
    u"診詆謅詞詘詔譯詒誆誄試詿詩詰詼誠誅詵話誕詬詮詭詢詣諍該詳詫諢詡誡誣語誚誤誥誘誨誑說誦誒請諸諏諾讀諑誹課"
    u"諉諛誰諗調諂諒諄誶談誼謀諶諜謊諫諧謔謁謂諤諭諼讒諮諳諺諦謎諞謨讜謖謝謠謗謚謙謐謹謾謫譾謬譚譖譙讕譜譎讞"
    u"譴譫讖貝貞負貢財責賢敗賬貨質販貪貧貶購貯貫貳賤賁貰貼貴貺貸貿費賀貽賊贄賈賄貲賃賂贓資賅贐賕賑賚賒賦賭贖"
    u"賞賜賡賠賧賴贅賻賺賽賾贗贊贈贍贏贛趙趕趨趲躉躍蹌躒踐蹺蹕躚躋踴躊蹤躓躑躡蹣躕躥躪躦軀車軋軌軒軔轉軛輪軟"
    u"轟軻轤軸軹軼軫轢軺輕軾載輊轎輇輅"
    u"較輒輔輛輦輩輝輥輞輟輜輳輻輯輸轡轅轄輾轆轍轔辭辯辮邊遼達遷過邁運還這進遠違連遲邇逕跡適選遜遞邐邏遺遙鄧"
    u"鄺鄔郵鄒鄴鄰郟鄶鄭鄆酈鄖鄲醞醬釅釃釀釋鑑鑾鏨釓釔針釘釗釙釕釷釧釤釩釣鍆釹釵鈣鈦鉅鈍鈔鐘鈉鋇鋼鈑鈐鑰欽鈞"
    u"鎢鉤鈧鈁鈥鈄鈕鈀鈺錢鉦鉗鈷缽鈳鈽鈸鉞鑽鉬鉭鉀鈿鈾鐵鉑鈴鑠鉛鉚鈰鉉鉈鉍鈮鈹鐸銬銠鉺銪鋮鋏鐃鐺銅鋁銦鎧鍘銖"
    u"銑鋌銩鏵銓鎩鉿銚鉻銘錚銫鉸銥鏟銃鐋銨銀銣鑄鐒鋪錸鋱鏈鏗銷鎖鋰鋤鍋鋯鋨鏽銼鋝鋒鋅銳銻鋃鋟鋦錒錆鍺錯錨錛錁"
    u"錕錫錮鑼錘錐錦錈錟錠鍵鋸錳錙鍥鍇鏘鍶"
    u"鍔鍤鍬鍾鍛鎪鍰鍍鎂鏤鐨鏌鎮鎘鑷鐫鎳鎦鎬鎊鎰鎵鑌鎔鏢鏜鏝鏍鏞鏡鏑鏃鏇鐔鐐鏷鐓鑭鐠鏹鐙鑊鐳鐲鐮鐿鑣鑲長門閂"
    u"閃閆閉問闖閏闈閑閎間閔閌悶閘鬧閨聞闥閩閭閥閣閡閫鬮閱閬閾閹閶鬩閿閽閻閼闡闌闃闊闋闔闐闕闞隊陽陰陣階際陸"
    u"隴陳陘陝隉隕險隨隱隸雋難雛讎靂霧霽靄靚靜靨韃韉韋韌韓韙韞韜韻頁頂頃頇項順須頊頑顧頓頎頒頌頏預顱領頗頸頡"
    u"頰頜潁頦頤頻頹頷穎顆題顎顓顏額顳顢顛顙顥顫顰顴風颮颯颶颼飄飆飛饗饜飢餳飩餼飪飫飭飯飲餞飾飽飼飴餌饒餉餃"
    u"餅餑餓餘餒餛餡館饋餿饞饃餾饈饉饅"
    u"饌馬馭馱馴馳驅駁驢駔駛駟駙駒騶駐駝駑駕驛駘驍罵驕驊駱駭駢驪騁驗駿騏騎騍騅驂騙騭騷騖驁騮騫騸驃騾驄驏驟驥"
    u"驤髏髖髕鬢魘魎魚魷魯魴鱍鱸鮒鮑鱟鮐鮭鮚鮪鮞鱭鮫鮮鯗鱘鯁鱺鰱鰹鯉鰣鰷鯀鯊鯇鯽鯖鯪鯫鯡鯤鯧鯢鯰鯛鯨鯔鰈鰓鱷"
    u"鰍鰒鰉鰲鰭鰨鰥鰩鰳鰾鱈鱉鰻鱖鱔鱗鱒鱧鳥鳩雞鳶鳴鷗鴉鴇鴆鴣鶇鸕鴨鴦鴟鴝鴛鴕鷥鷙鴯鴰鵂鴿鸞鴻鵓鸝鵑鵠鵝鵒鷴"
    u"鵜鵡鵲鵪鵯鵬鶉鶘鶚鶻鶩鷂鶼鶴鸚鷓鷚鷯鷦鷲鷸鷺鷹鸛鹺麥麩麼黃黌黷黲黽黿鼉鼴齊齏齒齔齟齡齙齠齜齦齬齪齲齷龍"
    u"龔龕龜";

constexpr char16_t kFirstCandidate = 0x4E00;
constexpr char16_t kLastCandidate = 0xB200;

const std::bitset<kLastCandidate - kFirstCandidate + 1> &TraditionalSet() {
    static const auto set = [] {
        std::bitset<kLastCandidate - kFirstCandidate + 1> s;
        for (const char16_t c : std::u16string_view(kTraditional))
            if (c >= kFirstCandidate && c <= kLastCandidate)
                s.set(c - kFirstCandidate);
        return s;
    }();
    return set;
}

// Simplified forms are looked up for the ideographs of the BMP (extension A
// included) up to the end of the candidate range.
constexpr char16_t kFirstMapped = 0x3400;
constexpr char16_t kLastMapped = kLastCandidate;

// Table characters that the transliterator keeps as they are although their
// simplified form is one character in common use. The other table characters
// it keeps (崳胇汆玨畬痺檷蠷鱍) have no such form and stay as they are.
constexpr std::pair<char16_t, char16_t> kSupplement[] = {
    {u'巹', u'卺'}, {u'朮', u'术'}, {u'灩', u'滟'}, {u'冑', u'胄'},
    {u'襉', u'裥'}, {u'鯗', u'鲞'}, {u'鷴', u'鹇'},
};

// Transliterating per call is slow, so every candidate is mapped once. Only a
// one-unit result for a one-unit character is taken: the length of a title
// never changes.
const std::vector<char16_t> &SimplifiedTable() {
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(kLastMapped - kFirstMapped + 1);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = char16_t(kFirstMapped + i);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> trans(
            icu::Transliterator::createInstance("Hant-Hans", UTRANS_FORWARD, status));
        if (U_SUCCESS(status) && trans) {
            for (char16_t &c : t) {
                icu::UnicodeString one(c);
                trans->transliterate(one);
                if (one.length() == 1 && !QChar::isSurrogate(one.charAt(0)))
                    c = one.charAt(0);
            }
        }
        for (const auto &[traditional, simplified] : kSupplement)
            if (t[traditional - kFirstMapped] == traditional)
                t[traditional - kFirstMapped] = simplified;
        return t;
    }();
    return table;
}

} // namespace

QStringView TraditionalCharacters() {
    return QStringView(kTraditional, qsizetype(std::size(kTraditional) - 1));
}

bool HasKana(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x30A1 && u <= 0x30F6) || (u >= 0x3041 && u <= 0x3093))
            return true;
    }
    return false;
}

bool HasTraditionalChinese(const QString &text) {
    const auto &set = TraditionalSet();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= kFirstCandidate && u <= kLastCandidate && set[u - kFirstCandidate])
            return true;
    }
    return false;
}

QString ToSimplifiedChinese(const QString &text) {
    const std::vector<char16_t> &table = SimplifiedTable();
    const auto *source = reinterpret_cast<const char16_t *>(text.utf16());
    QString out = text;
    char16_t *target = nullptr;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = source[i];
        if (u < kFirstMapped || u > kLastMapped)
            continue;
        const char16_t simplified = table[u - kFirstMapped];
        if (simplified == u)
            continue;
        if (!target) // only a text that changes is copied
            target = reinterpret_cast<char16_t *>(out.data());
        target[i] = simplified;
    }
    return out;
}

} // namespace dh
