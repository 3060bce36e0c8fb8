// Keychain as scripts use it, over the in-memory backend: the store's add-or-update,
// the bridge's reserved prefixes and error texts.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include "VelmoraKit/bridges/keychain/KeychainBridge.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs short scripts against the Keychain bridge and compares the text they log, with an in-memory
// backend installed in place of the Secret Service. The backend must be current before a script
// runs, so the fixture installs it first and uninstalls it afterwards. Scripts pass through the
// bridge and the store into that backend, which the tests also inspect directly for item counts
// and protection classes. The last test leaves scripts out and drives stores by hand.
class KeychainScripts : public testing::Test {
protected:
    void SetUp() override {
        backend = std::make_shared<InMemoryKeychainBackend>();
        KeychainBackend::setCurrent(backend);
    }
    // The current backend is global, so it must not outlive the test; null selects the Secret
    // Service again.
    void TearDown() override { KeychainBackend::setCurrent(nullptr); }

    // A new ScriptRun for every call means no script variable survives between calls. Only the
    // backend carries state from one to the next.
    std::vector<std::string> run(const std::string& source) {
        ScriptRun script;
        EXPECT_TRUE(script.run(source)) << source;
        return script.delegate.events;
    }
    // The expression becomes the argument of String(), so a comma sequence needs parentheses of
    // its own, or String would take only its first part. A thrown error is caught and logged as
    // "threw: " plus its message, which keeps the run itself successful. The first four characters
    // of the logged event are cut off before comparing.
    std::string value(const std::string& expression) {
        auto events = run("try { log(String(" + expression + ")) } catch (e) { log('threw: ' + e.message) }");
        return events.empty() ? "" : events.front().substr(4);
    }
    std::shared_ptr<InMemoryKeychainBackend> backend;
};

TEST_F(KeychainScripts, StoresReadsAndRemovesStrings) {
    EXPECT_EQ(value("Keychain.contains('token')"), "false");
    EXPECT_EQ(value("(Keychain.set('token', 'first'), Keychain.set('token', 'zweite 🙂 ü'), Keychain.get('token'))"),
              "zweite 🙂 ü");
    // Two sets of one key leave one item: the second updated the first.
    EXPECT_EQ(backend->itemCount(), 1u);
    // One item, under the app's service and group, with the class it was added with.
    const auto store = KeychainBridge::store();
    EXPECT_EQ(store.service, "app.velmora.Velmora.UserKeychain");
    EXPECT_EQ(store.accessGroup, "VELMORATM1.app.velmora.Velmora");
    EXPECT_EQ(backend->accessibleOf(store.service, store.accessGroup, "token"), "kSecAttrAccessibleAfterFirstUnlock");
    EXPECT_EQ(value("Keychain.contains('token')"), "true");
    EXPECT_EQ(value("(Keychain.remove('token'), Keychain.contains('token'))"), "false");

    // Another script reads what one stored: nothing is per run.
    EXPECT_EQ(value("(Keychain.set('', 'empty key'), 'ok')"), "ok");
    EXPECT_EQ(value("Keychain.get('')"), "empty key");
}

TEST_F(KeychainScripts, ErrorsReadAsTheyShould) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    // Setting a null key with a number as value reports null, so the key's type is checked before
    // the value's. Doubled backslashes leave the escape for the script to interpret.
    const Case cases[] = {
        {"Keychain.get('never')", "threw: The key 'never' does not exist in the keychain."},
        {"Keychain.remove('never')", "threw: The key 'never' does not exist in the keychain."},
        {"Keychain.get(5)", "threw: Expected value of type string but got value of type number."},
        {"Keychain.set('k', null)", "threw: Expected value of type string but got value of type null."},
        {"Keychain.set(null, 5)", "threw: Expected value of type string but got value of type null."},
        // Without a lossless UTF-8 form the value cannot be stored.
        {"Keychain.set('k', 'a\\uD800')", "threw: Cannot set value for key 'k' to keychain: the value holds a lone surrogate, which no keychain item can hold."},
        // The whole key shows, a NUL in it written out, not the key cut short there.
        {"Keychain.get('tok\\0en')", "threw: The key 'tok\\0en' does not exist in the keychain."},
        {"Keychain.set('tok\\0en', 'a\\uD800')", "threw: Cannot set value for key 'tok\\0en' to keychain: the value holds a lone surrogate, which no keychain item can hold."},
    };
    for (const auto& c : cases) EXPECT_EQ(value(c.expression), c.expected) << c.expression;
    // None of the refused sets left an item behind.
    EXPECT_EQ(backend->itemCount(), 0u);
}

TEST_F(KeychainScripts, ReservedPrefixesAreRefusedByEveryMember) {
    const auto& prefixes = KeychainBridge::reservedKeyPrefixes();
    for (const auto& prefix : prefixes) {
        for (const char* member : {"contains", "get", "remove"}) {
            // The suffix shows that a key is refused for how it starts, not only when it equals a
            // prefix.
            std::string key = prefix + ".token";
            std::string result = value(std::string("Keychain.") + member + "('" + key + "')");
            // The first prefix of the fixed order that matches is the one quoted.
            std::string first;
            for (const auto& p : prefixes)
                if (key.rfind(p, 0) == 0) {
                    first = p;
                    break;
                }
            EXPECT_EQ(result, "threw: The key '" + key + "' is illegal because the prefix '" + first + "' is reserved.");
        }
        // The bare prefix is expected to quote itself, which holds only while no earlier entry in
        // the list is a start of it.
        EXPECT_EQ(value("Keychain.set('" + prefix + "', 'v')"),
                  "threw: The key '" + prefix + "' is illegal because the prefix '" + prefix + "' is reserved.");
    }
    // Letter case matters: an upper-case variant is an ordinary key.
    std::string upper = prefixes.back();
    // This relies on the last prefix starting with a lower-case letter; otherwise the key would
    // stay reserved and the set would throw.
    upper[0] = char(toupper(upper[0]));
    EXPECT_EQ(value("(Keychain.set('" + upper + "', 'v'), Keychain.get('" + upper + "'))"), "v");
    EXPECT_EQ(backend->itemCount(), 1u);
}

// Values are bounded in bytes of UTF-8, not in characters: "ü" counts two.
TEST_F(KeychainScripts, ValuesUpToTheSizeLimitAreStoredLargerOnesRefused) {
    static_assert(KeychainStore::maximumValueSize == 4u << 20);
    struct Case {
        const char* value;
        bool stored;
    };
    // 2 * 1024 * 1024 times "ü" is 4,194,304 bytes, exactly the limit, and one "x" more is
    // refused. Counted in characters that last value is only 2,097,153, so a limit on characters
    // would let it through.
    const Case cases[] = {
        {"'x'.repeat(4 * 1024 * 1024)", true},
        {"'x'.repeat(4 * 1024 * 1024 + 1)", false},
        {"'\u00fc'.repeat(2 * 1024 * 1024)", true},
        {"'\u00fc'.repeat(2 * 1024 * 1024) + 'x'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The script compares the value itself, so only "true" is logged and not 4 MiB of text.
        EXPECT_EQ(value(std::string("(() => { const v = ") + c.value +
                        "; Keychain.set('big', v); return Keychain.get('big') === v })()"),
                  c.stored ? "true" : "threw: Cannot set value for key 'big' to keychain: the value is larger than the 4 MiB an item may hold.");
        EXPECT_EQ(backend->itemCount(), c.stored ? 1u : 0u);
        // Empties the backend for the next case, whose expected count starts from zero.
        backend->remove(KeychainBridge::store().readQuery("big"));
    }
}

TEST_F(KeychainScripts, ATextHoldingAZeroCharacterReadsBackWhole) {
    // A zero byte is valid UTF-8: a secret holding one was stored, so it must read back.
    EXPECT_EQ(value("(Keychain.set('zero', 'pass\\0w\u00f6rd'), JSON.stringify(Keychain.get('zero')))"), "\"pass\\u0000w\u00f6rd\"");
}

TEST_F(KeychainScripts, BytesThatAreNotUTF8ReadAsNull) {
    const auto store = KeychainBridge::store();
    // Inserted directly into the backend, since a script can only store strings. 0xFF never occurs
    // in UTF-8.
    backend->insert(store.service, store.accessGroup, "binary", {0xFF, 0xFE, 0x41});
    EXPECT_EQ(value("Keychain.contains('binary')"), "true");
    // The item exists, so the script gets null and not the error for a missing key.
    EXPECT_EQ(value("Keychain.get('binary')"), "null");
}

TEST(KeychainStore, AddsOnceUpdatesAfterAndKeepsGroupsApart) {
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    KeychainBackend::setCurrent(backend);
    KeychainStore a{"svc", std::string("group.a"), KeychainStore::Accessibility::whenUnlocked};
    KeychainStore b{"svc", std::string("group.b"), KeychainStore::Accessibility::afterFirstUnlockThisDeviceOnly};
    KeychainStore none{"svc", std::nullopt, KeychainStore::Accessibility::afterFirstUnlock};

    EXPECT_FALSE(a.data("k"));
    EXPECT_TRUE(a.set({1, 2}, "k"));
    EXPECT_FALSE(b.contains("k"));
    // A store without a group does not see an item that was added under one.
    EXPECT_FALSE(none.contains("k"));
    EXPECT_TRUE(b.set({3}, "k"));
    // Changed so that the check of the class below can tell a kept class from a rewritten one.
    b.accessibility = KeychainStore::Accessibility::whenUnlocked;
    EXPECT_TRUE(b.set({4}, "k"));  // an update keeps the class of the add
    EXPECT_EQ(a.data("k"), (KeychainData{1, 2}));
    EXPECT_EQ(b.data("k"), (KeychainData{4}));
    EXPECT_EQ(backend->accessibleOf("svc", std::string("group.b"), "k"), "kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly");
    EXPECT_EQ(backend->itemCount(), 2u);
    a.remove("k");
    a.remove("k");  // silent when absent
    EXPECT_FALSE(a.contains("k"));
    EXPECT_TRUE(b.contains("k"));

    // The order is that of the enumerators, since the index is cast to Accessibility.
    const char* expected[] = {"kSecAttrAccessibleWhenUnlocked", "kSecAttrAccessibleAfterFirstUnlock",
                              "kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly", "kSecAttrAccessibleWhenUnlockedThisDeviceOnly",
                              "kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(KeychainStore::constant(KeychainStore::Accessibility(i)), expected[i]);
    // No fixture cleans up here. The checks above are all EXPECT, which continue after a failure,
    // so this line is still reached.
    KeychainBackend::setCurrent(nullptr);
}

}  // namespace
