/*
 * Calls Java-style classes written in C++ through JavaBridge and checks how arguments, results and
 * errors are converted. SetUp registers a store class, tests look it up with Bind and use
 * CallStatic on it, and its "buy" method hands out Purchase objects for Call. Expected Java errors
 * go through JavaError, which turns the exception into text to compare. Each test has its own
 * bridge, so removing the store in one does not affect another.
 */
#include <tovra/engine/platform/JavaBridge.h>
#include <tovra/engine/platform/JavaCall.h>
#include <tovra/engine/platform/NativeJavaClass.h>
#include <tovra/engine/platform/NativeJavaObject.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tovra::Engine;

namespace {

// A stand-in purchase object: state lives in the object, methods capture it.
class Purchase final : public NativeJavaObject {
public:
    explicit Purchase(std::string sku)
        : NativeJavaObject("com.tovra.Purchase")
        , sku(std::move(sku))
    {
        // The methods hold a raw this pointer, so they work only while the object stays alive at
        // the same address. The explicit this-> is needed because the constructor parameter sku,
        // already moved from, hides the member.
        Define("getSku", [this] { return this->sku; });
        Define("consume", [this] { consumed = true; });
        Define("isConsumed", [this] { return consumed; });
    }

    std::string sku;
    bool consumed = false;
};

// A stand-in store class, registered the way a host would register it.
class JavaBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto store = std::make_shared<NativeJavaClass>("com.tovra.Store");
        // The lambda's parameters set what a call may pass: "add" takes exactly two ints. A single
        // vector of JavaValue, as in "count", takes any number of arguments of any type.
        store->DefineStatic("getName", [] { return "Tovra Store"; })
            .DefineStatic("add", [](int a, int b) { return a + b; })
            .DefineStatic("scale", [](float x, double factor) { return x * factor; })
            .DefineStatic("greet", [](const std::string& who, bool loud) { return (loud ? "HELLO " : "hello ") + who; })
            .DefineStatic("buy",
                          [](std::string sku) -> std::shared_ptr<JavaObject> {
                              // An empty sku gives the tests a Java null object. The return type
                              // is spelled out because nullptr and a shared_ptr to Purchase would
                              // otherwise deduce different types.
                              if (sku.empty()) return nullptr;
                              return std::make_shared<Purchase>(sku);
                          })
            .DefineStatic("skuOf", [](const std::shared_ptr<Purchase>& p) { return p ? p->sku : "none"; })
            .DefineStatic("count", [](const std::vector<JavaValue>& args) { return static_cast<int>(args.size()); })
            .DefineStatic("describe", [](const JavaValue& v) { return std::string(JavaTypeName(v)); });
        bridge.RegisterClass("com.tovra.Store", store);
    }

    // The message of the JavaException the call throws, or a note that it threw none.
    template <class F> static std::string JavaError(F&& call)
    {
        // Only JavaException becomes text. Any other exception type leaves this function and fails
        // the test.
        try {
            call();
        } catch (const JavaException& e) {
            return e.what();
        }
        // This text equals none of the expected messages, so a call that wrongly succeeds shows up
        // as an ordinary mismatch.
        return "(no JavaException)";
    }

    JavaBridge bridge;
};

} // namespace

TEST_F(JavaBridgeTest, UnknownClassesAreClassNotFound)
{
    EXPECT_EQ(JavaError([&] { bridge.Bind("com.tovra.Missing"); }), "java.lang.ClassNotFoundException: com.tovra.Missing");
    // The result tells whether something was removed: true the first time, false when the name is
    // already gone. After that, Bind fails just as it does for a name that was never registered.
    EXPECT_TRUE(bridge.UnregisterClass("com.tovra.Store"));
    EXPECT_FALSE(bridge.UnregisterClass("com.tovra.Store"));
    EXPECT_EQ(JavaError([&] { bridge.Bind("com.tovra.Store"); }), "java.lang.ClassNotFoundException: com.tovra.Store");
    // Mistakes in registration are reported as std::invalid_argument and not as a JavaException,
    // so JavaError would not catch them.
    EXPECT_THROW(bridge.RegisterClass("com.tovra.Null", nullptr), std::invalid_argument);
    EXPECT_THROW(bridge.RegisterClass("", std::make_shared<NativeJavaClass>("x")), std::invalid_argument);
}

TEST_F(JavaBridgeTest, TypedCallsConvertArgumentsAndResults)
{
    auto store = bridge.Bind("com.tovra.Store");
    EXPECT_EQ(CallStatic<std::string>(store, "getName"), "Tovra Store");
    // CallStatic takes the class by pointer or by reference. The long 40 is accepted for an int
    // parameter because its value fits, giving 2 + 40 = 42.
    EXPECT_EQ(CallStatic<int>(*store, "add", 2, 40L), 42);
    // A float times a double is a double in C++, so this also checks that a double result may be
    // read as a float. An int result may not, as the mismatch test shows.
    EXPECT_FLOAT_EQ(CallStatic<float>(store, "scale", 1.5f, 2.0), 3.0f);
    EXPECT_EQ(CallStatic<std::string>(store, "greet", "player", true), "HELLO player");
    EXPECT_EQ(CallStatic<std::string>(store, "greet", std::string("player"), false), "hello player");
    EXPECT_EQ(CallStatic<int>(store, "count", 1, "two", 3.0f, nullptr), 4);
    // A null C string has to become a Java null, since building a std::string from it would be
    // undefined behavior.
    EXPECT_EQ(CallStatic<std::string>(store, "describe", static_cast<const char*>(nullptr)), "null");
    CallStatic(store, "getName"); // void ignores the result

    auto purchase = CallStatic<std::shared_ptr<JavaObject>>(store, "buy", "gems_100");
    ASSERT_NE(purchase, nullptr);
    EXPECT_EQ(Call<std::string>(purchase, "getSku"), "gems_100");
    EXPECT_FALSE(Call<bool>(purchase, "isConsumed"));
    Call(purchase, "consume");
    // The object keeps its state between calls, so the flag set by "consume" is visible here
    // through a reference as well.
    EXPECT_TRUE(Call<bool>(*purchase, "isConsumed"));
    // The caller holds a JavaObject pointer while "skuOf" takes a Purchase pointer, so the bridge
    // converts to the derived class. A null argument arrives as a null pointer and gives "none".
    EXPECT_EQ(CallStatic<std::string>(store, "skuOf", purchase), "gems_100");
    EXPECT_EQ(CallStatic<std::string>(store, "skuOf", nullptr), "none");

    // A Java null object comes back as a null pointer; calling through it is a NullPointerException.
    auto none = CallStatic<std::shared_ptr<JavaObject>>(store, "buy", "");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(JavaError([&] { Call(none, "getSku"); }), "java.lang.NullPointerException: method 'getSku' called on a null object");
}

TEST_F(JavaBridgeTest, MismatchesAreClearJavaExceptions)
{
    auto store = bridge.Bind("com.tovra.Store");
    // The calls run while this array is built, and the messages are compared afterwards, so one
    // mismatch does not hide the others. Argument positions in the messages count from 1. The
    // value 1LL << 40 is 1099511627776, well above the int maximum of 2147483647.
    const std::pair<std::string, std::string> cases[] = {
        {JavaError([&] { CallStatic<std::string>(store, "add", 1, 2); }), "Java method 'add' returned int where String was expected"},
        {JavaError([&] { CallStatic<float>(store, "add", 1, 2); }), "Java method 'add' returned int where float was expected"},
        {JavaError([&] { CallStatic<bool>(store, "buy", ""); }), "Java method 'buy' returned null where boolean was expected"},
        {JavaError([&] { CallStatic<std::shared_ptr<JavaObject>>(store, "getName"); }),
         "Java method 'getName' returned String where Object was expected"},
        {JavaError([&] { CallStatic(store, "refund"); }), "java.lang.NoSuchMethodError: com.tovra.Store.refund"},
        {JavaError([&] { CallStatic<int>(store, "add", 1); }),
         "java.lang.NoSuchMethodError: com.tovra.Store.add takes 2 arguments, called with 1"},
        {JavaError([&] { CallStatic<int>(store, "add", 1, "2"); }),
         "java.lang.IllegalArgumentException: com.tovra.Store.add argument 2 is String where int was expected"},
        {JavaError([&] { CallStatic<std::string>(store, "skuOf", std::make_shared<NativeJavaObject>("com.other.Thing")); }),
         "java.lang.IllegalArgumentException: com.tovra.Store.skuOf argument 1 is Object where Object of the expected class "
         "was expected"},
        {JavaError([&] { CallStatic<int>(store, "add", 1LL << 40, 1); }), "The integer 1099511627776 does not fit a Java int"},
        {JavaError([&] { CallStatic(std::shared_ptr<JavaClass>(), "getName"); }),
         "java.lang.NullPointerException: static method 'getName' called on a null class"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);

    auto purchase = CallStatic<std::shared_ptr<JavaObject>>(store, "buy", "gems_100");
    // For an object the message names the class given to its constructor, here com.tovra.Purchase,
    // and not the store that made it.
    EXPECT_EQ(JavaError([&] { Call(purchase, "refund"); }), "java.lang.NoSuchMethodError: com.tovra.Purchase.refund");
}
