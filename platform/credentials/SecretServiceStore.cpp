/*
 * Keeps one account as a JSON secret in the default collection of the Secret Service, through
 * libsecret's blocking calls. The factory connects and hands the service to the store; each
 * operation then checks isAvailable first, so a locked or missing collection ends it before any
 * search. Saving erases the store's items before writing the new one, while loading, looking and
 * erasing search by the "store" attribute alone and so find the account whatever its user is.
 * Small wrapper structs release the GLib objects on every return path.
 */
#include "platform/credentials/SecretServiceStore.h"
#include <engine/base/JsonText.h>

#include <libsecret/secret.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace Corvane {

namespace {

// Both schemas are static because callers receive a pointer to them. The null entry ends the
// attribute list.
const SecretSchema* schemaFor(SecretServiceStore::Kind kind) {
    static const SecretSchema local = {
        "org.corvane.Zindle.Credentials",
        SECRET_SCHEMA_NONE,
        {{"store", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    static const SecretSchema shared = {
        "org.corvane.SharedCredentials",
        SECRET_SCHEMA_NONE,
        {{"store", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return kind == SecretServiceStore::Kind::Local ? &local : &shared;
}

// The value of the "store" attribute, written by save and searched for by the other operations;
// with another value, accounts already stored would no longer be found.
const char* storeName(SecretServiceStore::Kind kind) {
    return kind == SecretServiceStore::Kind::Local ? "zindle" : "corvane";
}

const char* labelFor(SecretServiceStore::Kind kind) {
    return kind == SecretServiceStore::Kind::Local ? "The Zindle account" : "Corvane account";
}

// Overwrites a text that held a secret before its memory goes back to the allocator.
void wipe(std::string& text) {
    // The fill has to come before clear(), after which the range would be empty and nothing would
    // be overwritten.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// An attribute table that owns copies of its keys and values, so callers may pass temporaries;
// setting a key again frees the old value.
struct HashTable {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    ~HashTable() { g_hash_table_unref(table); }
    void set(const char* key, const std::string& value) {
        g_hash_table_insert(table, g_strdup(key), g_strdup(value.c_str()));
    }
};

// Owns a search result: the list and one reference to each item. A null list is freed without
// effect.
struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

}  // namespace

// Keeps the libsecret type out of the header and gives back the store's one reference to the
// service.
struct SecretServiceStore::Handle {
    SecretService* service = nullptr;
    ~Handle() {
        if (service) {
            g_object_unref(service);
        }
    }
};

std::unique_ptr<SecretServiceStore> SecretServiceStore::create(Kind kind) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return nullptr;
    }
    // From here the Handle owns the reference. The constructor is private, so the store is built
    // with new, not make_unique.
    auto handle = std::make_unique<Handle>();
    handle->service = service;
    return std::unique_ptr<SecretServiceStore>(new SecretServiceStore(kind, std::move(handle)));
}

SecretServiceStore::SecretServiceStore(Kind kind, std::unique_ptr<Handle> handle)
    : m_kind(kind), m_handle(std::move(handle)) {}

// Defined here, where Handle is complete, because unique_ptr needs the full type to delete it.
SecretServiceStore::~SecretServiceStore() = default;

bool SecretServiceStore::isAvailable() {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        m_handle->service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // A missing default collection gives null without an error, so the pointer is what gets
    // tested; clearing a null error does nothing.
    g_clear_error(&error);
    if (!collection) {
        return false;
    }
    const bool unlocked = !secret_collection_get_locked(collection);
    g_object_unref(collection);
    return unlocked;
}

SecCredResult SecretServiceStore::save(const Credentials& credentials) {
    if (!isAvailable()) {
        return SecCredUnavailable;
    }
    // One account per store: an item of another user must not survive the new one.
    if (erase() != SecCredSuccess) {
        return SecCredFailed;
    }
    // The writer escapes the texts and takes explicit lengths: the password a"b with no
    // fingerprint becomes {"password":"a\"b","fingerprint":""}.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("password");
    writer.String(credentials.password.c_str(), static_cast<rapidjson::SizeType>(credentials.password.size()));
    writer.Key("fingerprint");
    writer.String(credentials.fingerprint.c_str(), static_cast<rapidjson::SizeType>(credentials.fingerprint.size()));
    writer.EndObject();
    std::string secret(buffer.GetString(), buffer.GetSize());

    HashTable attributes;
    attributes.set("store", storeName(m_kind));
    attributes.set("user", credentials.email);
    // The secret value holds its own copy of the bytes, so the text can be wiped right after.
    SecretValue* value = secret_value_new(secret.c_str(), static_cast<gssize>(secret.size()), "application/json");
    wipe(secret);
    GError* error = nullptr;
    const gboolean stored = secret_service_store_sync(m_handle->service, schemaFor(m_kind), attributes.table,
                                                      SECRET_COLLECTION_DEFAULT, labelFor(m_kind), value, nullptr,
                                                      &error);
    secret_value_unref(value);
    g_clear_error(&error);
    return stored ? SecCredSuccess : SecCredFailed;
}

// `out` is assigned only after the last check has passed, so a failed load leaves it as it was.
SecCredResult SecretServiceStore::load(Credentials& out) {
    if (!isAvailable()) {
        return SecCredUnavailable;
    }
    HashTable query;
    query.set("store", storeName(m_kind));
    GError* error = nullptr;
    ItemList found;
    // No SECRET_SEARCH_UNLOCK: a locked item comes back without its secret rather than prompting.
    found.items = secret_service_search_sync(m_handle->service, schemaFor(m_kind), query.table,
                                             SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
    if (error) {
        g_clear_error(&error);
        return SecCredFailed;
    }
    if (!found.items) {
        return SecCredNotFound;
    }
    // Without SECRET_SEARCH_ALL the search returns at most one item, so the first is the whole
    // result.
    auto* item = static_cast<SecretItem*>(found.items->data);
    SecretValue* value = secret_item_get_secret(item);
    if (!value) {
        return SecCredUnreadable;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to `value` and are measured by `length`, so they are copied before the
    // reference is dropped.
    std::string secret(bytes, length);
    secret_value_unref(value);
    rapidjson::Document document;
    const bool parsed = parseJsonText(secret, &document);
    wipe(secret);
    // An empty password counts as a damaged secret, while a missing fingerprint below just stays
    // empty.
    if (!parsed || !document.IsObject() || !document.HasMember("password") ||
        !document["password"].IsString() || document["password"].GetStringLength() == 0) {
        return SecCredUnreadable;
    }
    Credentials credentials;
    credentials.password.assign(document["password"].GetString(), document["password"].GetStringLength());
    if (document.HasMember("fingerprint") && document["fingerprint"].IsString()) {
        credentials.fingerprint.assign(document["fingerprint"].GetString(), document["fingerprint"].GetStringLength());
    }
    GHashTable* attributes = secret_item_get_attributes(item);
    // The user text belongs to the table and has to be copied before the table is released.
    if (const auto* user = static_cast<const char*>(g_hash_table_lookup(attributes, "user"))) {
        credentials.email = user;
    }
    g_hash_table_unref(attributes);
    out = std::move(credentials);
    return out.email.empty() ? SecCredPasswordOnly : SecCredSuccess;
}

// No secrets are loaded, so this is true for an item whose secret load would find unreadable. A
// failed search leaves the list null and answers false.
bool SecretServiceStore::contains() {
    if (!isAvailable()) {
        return false;
    }
    HashTable query;
    query.set("store", storeName(m_kind));
    GError* error = nullptr;
    ItemList found;
    found.items = secret_service_search_sync(m_handle->service, schemaFor(m_kind), query.table, SECRET_SEARCH_NONE,
                                             nullptr, &error);
    g_clear_error(&error);
    return found.items != nullptr;
}

SecCredResult SecretServiceStore::erase() {
    if (!isAvailable()) {
        return SecCredUnavailable;
    }
    HashTable query;
    query.set("store", storeName(m_kind));
    GError* error = nullptr;
    ItemList found;
    // SECRET_SEARCH_ALL, so that items of several users are all removed, not just the first match.
    found.items = secret_service_search_sync(m_handle->service, schemaFor(m_kind), query.table, SECRET_SEARCH_ALL,
                                             nullptr, &error);
    if (error) {
        g_clear_error(&error);
        return SecCredFailed;
    }
    SecCredResult result = SecCredSuccess;
    // A failed deletion does not end the loop: the remaining items are still tried and the failure
    // is reported at the end. An empty list is a success.
    for (GList* entry = found.items; entry; entry = entry->next) {
        if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, &error)) {
            g_clear_error(&error);
            result = SecCredFailed;
        }
    }
    return result;
}

}  // namespace Corvane
