#include "secret_commands.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include <keyutils.h>

#include "text.hpp"

namespace ledrona {
namespace {

constexpr std::string_view secret_service = "io.ledrona.kiosk";
constexpr const char* key_type = "user";

std::string storage_failure(int code) { return "Platform secure storage failure: " + os_error_text(code); }

// An entry's keys live in the session keyring. The persistent keyring, when
// the kernel has one, is linked into the session keyring, so it is searched
// too, and every entry is also linked into it: that is how a secret set in one
// login session is found by a process of the next one.
class entry {
public:
    static result<entry> open(const std::string& account) {
        // The description is a C string; a NUL would cut it short and make
        // two accounts share one key.
        if (account.find('\0') != std::string::npos) return fail("Invalid key: a key cannot contain a NUL character");
        key_serial_t session = keyctl_get_keyring_ID(KEY_SPEC_SESSION_KEYRING, 1);
        if (session < 0) return fail(storage_failure(errno));
        long persistent = keyctl_get_persistent(-1, session);
        // The service holds no ":", so "service:account" never collides.
        return entry(session, persistent >= 0 ? std::optional<key_serial_t>(persistent) : std::nullopt,
                     std::string(secret_service) + ":" + account);
    }

    result<std::optional<std::string>> read() const {
        auto id = find();
        if (!id) return fail(id.error());
        if (!*id) return std::optional<std::string>();
        void* buffer = nullptr;
        long length = keyctl_read_alloc(**id, &buffer);
        if (length < 0) {
            int code = errno;
            // Invalidated or expired between the search and the read.
            if (code == ENOKEY || code == EKEYREVOKED || code == EKEYEXPIRED) return std::optional<std::string>();
            return fail(storage_failure(code));
        }
        std::string secret(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
        std::free(buffer);
        if (!is_utf8(secret)) return fail("Platform secure storage failure: the stored secret is not valid UTF-8");
        return std::optional<std::string>(std::move(secret));
    }

    status write(const std::string& secret) const {
        if (secret.empty()) return fail("Invalid secret: a secret cannot be empty");
        auto id = find();
        if (!id) return fail(id.error());
        key_serial_t key = 0;
        if (*id) {
            // Updating in place keeps every keyring that links the key current.
            if (keyctl_update(**id, secret.data(), secret.size()) != 0) return fail(storage_failure(errno));
            key = **id;
        } else {
            key = add_key(key_type, description_.c_str(), secret.data(), secret.size(), session_);
            if (key < 0) return fail(storage_failure(errno));
        }
        if (persistent_ && keyctl_link(key, *persistent_) != 0) return fail(storage_failure(errno));
        return succeeded();
    }

    status remove() const {
        // Invalidation unlinks the key from every keyring at once; a copy left
        // in another session keyring may turn up next, so repeat until none.
        for (;;) {
            auto id = find();
            if (!id) return fail(id.error());
            if (!*id) return succeeded();
            if (keyctl_invalidate(**id) != 0 && errno != ENOKEY && errno != EKEYREVOKED && errno != EKEYEXPIRED)
                return fail(storage_failure(errno));
        }
    }

private:
    entry(key_serial_t session, std::optional<key_serial_t> persistent, std::string description)
        : session_(session), persistent_(persistent), description_(std::move(description)) {}

    result<std::optional<key_serial_t>> find() const {
        long id = keyctl_search(session_, key_type, description_.c_str(), 0);
        if (id >= 0) return std::optional<key_serial_t>(static_cast<key_serial_t>(id));
        if (errno == ENOKEY || errno == EKEYREVOKED || errno == EKEYEXPIRED) return std::optional<key_serial_t>();
        return fail(storage_failure(errno));
    }

    key_serial_t session_;
    std::optional<key_serial_t> persistent_;
    std::string description_;
};

result<json> secret_get(const json& args) {
    auto e = entry::open(args.at("key").get<std::string>());
    if (!e) return fail(e.error());
    auto secret = e->read();
    if (!secret) return fail(secret.error());
    return *secret ? json(**secret) : json(nullptr);
}

result<json> secret_set(const json& args) {
    auto e = entry::open(args.at("key").get<std::string>());
    if (!e) return fail(e.error());
    auto written = e->write(args.at("value").get<std::string>());
    if (!written) return fail(written.error());
    return json(nullptr);
}

result<json> secret_delete(const json& args) {
    auto e = entry::open(args.at("key").get<std::string>());
    if (!e) return fail(e.error());
    auto removed = e->remove();
    if (!removed) return fail(removed.error());
    return json(nullptr);
}

}  // namespace

void register_secret_commands(registry& r) {
    r.add_command("secret_get", {{"key", arg_type::string}}, secret_get);
    r.add_command("secret_set", {{"key", arg_type::string}, {"value", arg_type::string}}, secret_set);
    r.add_command("secret_delete", {{"key", arg_type::string}}, secret_delete);
}

}  // namespace ledrona
