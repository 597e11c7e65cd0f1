#include "GameServer.h"

#include "IntegratedServer.h"
#include "PlatformBridge.h"
#include "Util.h"
#include "Validation.h"
#include "foundation/Log.h"
#include "network/HttpClient.h"
#include "network/HttpRequest.h"
#include "platform/UserDefault.h"

#include <picojson.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>

using ge::network::HttpClient;
using ge::network::HttpRequest;
using ge::network::HttpResponse;

namespace {

constexpr const char* kMaintenance = "-999";

void send(HttpRequest::Type type, const std::string& path, const std::string& body, const std::string& tag,
          const GameServer::Callback& callback) {
    auto* request = new HttpRequest();
    request->setRequestType(type);
    request->setUrl(GameServer::getBaseUrl() + path);
    if (type == HttpRequest::Type::POST) request->setRequestData(body.data(), body.size());
    request->setTag(tag);
    // A longer reply is cut off where it passes the bound, or refused by the length it declares.
    request->setMaxResponseDataSize(GameServer::kMaxReplyBytes);
    request->setResponseCallback([callback, path](ge::network::HttpClient*, HttpResponse* response) {
        const std::vector<char>* data = response->getResponseData();
        if (!response->isSucceed()) {
            if (callback) callback(false, "");
            return;
        }
        // An error page or an endless body is no answer: nothing of it is read.
        if (!GameServer::isReadableReply(response->getResponseCode(), data->size())) {
            ge::log("game server: %s failed: status %ld, %zu bytes", path.c_str(), response->getResponseCode(),
                    data->size());
            if (callback) callback(false, "");
            return;
        }
        if (callback) callback(true, std::string(data->begin(), data->end()));
    });
    HttpClient::getInstance()->send(request);
    request->release();
}

// The leading decimal integer of the text, as atoi reads it; false when it does
// not fit an int.
bool leadingInt(const std::string& text, int* value) {
    errno = 0;
    long parsed = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// A count the server sends as text: decimal digits, blanks or tabs around them
// allowed, within the range of int. Signs, other characters and empty texts are
// refused.
bool countValue(const std::string& text, int* value) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) return false;
    long long parsed = 0;
    for (size_t i = begin; i <= end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        parsed = parsed * 10 + (text[i] - '0');
        if (parsed > INT_MAX) return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

// Reads JSON as picojson's own reader does, but refuses an object that names a
// member twice (picojson keeps the last value, so that "addpoint" could be given
// twice and read as the second).
class UniqueMemberContext {
  public:
    // duplicate receives the name given twice.
    UniqueMemberContext(picojson::value* out, std::string* duplicate, size_t depths = picojson::DEFAULT_MAX_DEPTHS)
        : out_(out), duplicate_(duplicate), depths_(depths) {}
    UniqueMemberContext(const UniqueMemberContext&) = delete;
    UniqueMemberContext& operator=(const UniqueMemberContext&) = delete;

    bool set_null() {
        *out_ = picojson::value();
        return true;
    }
    bool set_bool(bool b) {
        *out_ = picojson::value(b);
        return true;
    }
    bool set_number(double f) {
        *out_ = picojson::value(f);
        return true;
    }
    template <typename Iter>
    bool parse_string(picojson::input<Iter>& in) {
        *out_ = picojson::value(picojson::string_type, false);
        return picojson::_parse_string(out_->get<std::string>(), in);
    }
    bool parse_array_start() {
        if (depths_ == 0) return false;
        --depths_;
        *out_ = picojson::value(picojson::array_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_array_item(picojson::input<Iter>& in, size_t) {
        picojson::array& items = out_->get<picojson::array>();
        items.push_back(picojson::value());
        UniqueMemberContext item(&items.back(), duplicate_, depths_);
        return picojson::_parse(item, in);
    }
    bool parse_array_stop(size_t) {
        ++depths_;
        return true;
    }
    bool parse_object_start() {
        if (depths_ == 0) return false;
        --depths_;
        *out_ = picojson::value(picojson::object_type, false);
        return true;
    }
    template <typename Iter>
    bool parse_object_item(picojson::input<Iter>& in, const std::string& key) {
        picojson::object& members = out_->get<picojson::object>();
        if (members.count(key)) {
            *duplicate_ = key;
            return false;
        }
        UniqueMemberContext member(&members[key], duplicate_, depths_);
        return picojson::_parse(member, in);
    }
    bool parse_object_stop() {
        ++depths_;
        return true;
    }

  private:
    picojson::value* out_;
    std::string* duplicate_;
    size_t depths_;
};

// The whole text as one JSON value: nothing but blanks and line ends may follow
// it, and no object names a member twice. Empty error when it is.
std::string parseWholeJson(const std::string& text, picojson::value& out) {
    std::string error, duplicate;
    UniqueMemberContext context(&out, &duplicate);
    auto end = picojson::_parse(context, text.begin(), text.end(), &error);
    if (!duplicate.empty()) return "the member \"" + duplicate + "\" is given twice";
    if (!error.empty()) return error;
    end = std::find_if(end, text.end(), [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
    if (end != text.end()) return "text after the JSON value at byte " + std::to_string(end - text.begin());
    return "";
}

void forgetName() {
    ge::UserDefault::getInstance()->setStringForKey("name", "");
    ge::UserDefault::getInstance()->flush();
}

}  // namespace

std::string GameServer::getBaseUrl() {
    std::string url = ge::UserDefault::getInstance()->getStringForKey(kBaseUrlKey, "");
    return url.empty() ? IntegratedServer::url() : url;
}

bool GameServer::usesIntegratedServer() {
    return ge::UserDefault::getInstance()->getStringForKey(kBaseUrlKey, "").empty();
}

void GameServer::post(const std::string& path, const std::string& body, const std::string& tag,
                      const Callback& callback) {
    send(HttpRequest::Type::POST, path, body, tag, callback);
}

void GameServer::get(const std::string& path, const std::string& tag, const Callback& callback) {
    send(HttpRequest::Type::GET, path, "", tag, callback);
}

bool GameServer::isReadableReply(long status, size_t bodyBytes) {
    return status >= 200 && status <= 299 && bodyBytes <= kMaxReplyBytes;
}

bool GameServer::isGiftTextWithinServerLimits(const std::string& title, const std::string& message) {
    return title.size() <= velloria::kMaxGiftTitleBytes && message.size() <= velloria::kMaxGiftMessageBytes;
}

int GameServer::parseUserNumber(const std::string& reply) {
    if (reply.empty()) return 0;
    for (char c : reply) {
        if (c != '-' && c != ' ' && c != '\t' && (c < '0' || c > '9')) return 0;
    }
    int number = 0;
    if (!leadingInt(reply, &number)) {
        ge::log("game server: user number out of range: %s", reply.c_str());
        return 0;
    }
    return number;
}

bool GameServer::parseGift(const std::string& reply, Gift* gift) {
    // The JSON reader throws for numbers beyond a double (1e999, long runs of
    // digits) and when memory runs out; such a reply holds no gift.
    try {
        picojson::value root;
        const std::string error = parseWholeJson(reply, root);
        if (!error.empty()) {
            ge::log("game server: gift reply refused: %s", error.c_str());
            return false;
        }
        if (!root.is<picojson::array>()) return false;
        const picojson::array& gifts = root.get<picojson::array>();
        if (gifts.empty() || !gifts.front().is<picojson::object>()) return false;
        const picojson::object& first = gifts.front().get<picojson::object>();
        const char* members[] = {"owabi_no", "title", "message", "addpoint"};
        for (const char* member : members) {
            auto found = first.find(member);
            if (found == first.end() || !found->second.is<std::string>()) return false;
        }
        Gift parsed;
        const std::string& number = first.at("owabi_no").get<std::string>();
        const std::string& coins = first.at("addpoint").get<std::string>();
        if (!countValue(number, &parsed.number)) {
            ge::log("game server: gift refused: gift number \"%s\" is not a number", number.c_str());
            return false;
        }
        if (!countValue(coins, &parsed.coins)) {
            ge::log("game server: gift %d refused: \"%s\" is not a coin count", parsed.number, coins.c_str());
            return false;
        }
        parsed.title = first.at("title").get<std::string>();
        parsed.message = first.at("message").get<std::string>();
        if (!isGiftTextWithinServerLimits(parsed.title, parsed.message)) {
            ge::log("game server: gift %d refused: its texts are longer than the server hands out (%zu, %zu)",
                    parsed.number, parsed.title.size(), parsed.message.size());
            return false;
        }
        *gift = parsed;
        return true;
    } catch (const std::exception& error) {
        ge::log("game server: gift reply refused: %s", *error.what() ? error.what() : "unreadable JSON");
        return false;
    }
}

void GameServer::registerUser(const std::function<void(Registration)>& done) {
    // Without a readable user database a registration could not be recorded, and
    // its new UUID would replace the one a repaired database still belongs to.
    if (!Util::isUserDataReadable()) {
        ge::log("game server: not registering: the user database cannot be read");
        if (done) done(Registration::Failed);
        return;
    }
    std::string uuid = createUUIDString();
    ge::UserDefault::getInstance()->setStringForKey("uuid", uuid);
    ge::UserDefault::getInstance()->flush();
    post("/api/create_user.php", "uuid=" + uuid, "send id", [done](bool succeeded, const std::string& reply) {
        Registration outcome = Registration::Failed;
        if (succeeded && reply == kMaintenance) {
            outcome = Registration::Maintenance;
        } else if (succeeded) {
            ge::log("ret message => %s", reply.c_str());
            int uno = parseUserNumber(reply);
            if (uno != 0) {
                ge::UserDefault* settings = ge::UserDefault::getInstance();
                Util::registUser(uno, settings->getStringForKey("uuid"), settings->getStringForKey("name"));
                outcome = Registration::Registered;
            }
        }
        if (outcome != Registration::Registered) forgetName();
        if (done) done(outcome);
    });
}

void GameServer::checkGift(const std::function<void(const Gift&)>& show) {
    ge::log("check owabi");
    int uno = Util::getUno();
    if (uno == 0) return;
    const std::string url = getBaseUrl() + "/api/getowabi.php";
    // The gift belongs to this installation: the server hands it out, and takes
    // its acknowledgement, only with the UUID that registered the number.
    // Encoded, so that a stored UUID edited by hand cannot add fields to the form.
    const std::string uuid = ge::network::percentEncode(ge::UserDefault::getInstance()->getStringForKey("uuid", ""));
    post("/api/getowabi.php", "uno=" + std::to_string(uno) + "&uuid=" + uuid, "check time",
         [show, url, uuid](bool succeeded, const std::string& reply) {
             ge::log("http request completed");
             ge::log("url     :%s", url.c_str());
             ge::log("tag     :%s", "check time");
             if (!succeeded) return;
             if (reply == kMaintenance) {
                 ge::log("now maintenance");
                 return;
             }
             Gift gift;
             if (!parseGift(reply, &gift)) {
                 ge::log("no owabi");
                 return;
             }
             // A gift whose acknowledgement was lost comes again: it is
             // acknowledged again, but its coins were counted once already.
             bool again = Util::isGiftCredited(gift.number);
             if (!again && !Util::creditGift(gift.number, gift.coins)) return;
             if (again) ge::log("game server: gift %d was credited before; acknowledged again", gift.number);
             std::string body =
                 "uno=" + std::to_string(Util::getUno()) + "&ono=" + std::to_string(gift.number) + "&uuid=" + uuid;
             post("/api/retowabi.php", body, "ret owabi", nullptr);
             ge::log("post datea=>%s", body.c_str());
             if (show && !again) show(gift);
         });
}

std::string GameServer::supportPageUrl(int lang) {
    const char* code = "en";
    switch (lang) {
        case Util::kLangJapanese:
            code = "ja";
            break;
        case Util::kLangTraditionalChinese:
            code = "han";
            break;
        case Util::kLangSimplifiedChinese:
            code = "cns";
            break;
        case Util::kLangKorean:
            code = "kr";
            break;
        case Util::kLangThai:
            code = "th";
            break;
        default:
            break;
    }
    return getBaseUrl() + "/support/support.php?lang=" + code;
}

std::string GameServer::creditPageUrl() {
    return getBaseUrl() + "/support/credit.html";
}
