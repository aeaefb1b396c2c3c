// The MQTT library is opened on the first session rather than linked: it brings OpenSSL and
// its kin with it, and none of them is needed on the way to the first window. The functions
// the sessions use are defined here with the library's own declarations, each handing on to
// the library's function of the same name. Without the library every call fails as the
// library fails for a connection it cannot make, so the network stays unusable and nothing
// else is touched.
#include <QtGlobal>
#include <dlfcn.h>
#include <mosquitto.h>

namespace {

void* Library() {
    static void* const handle = [] {
        void* h = dlopen("libmosquitto.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            qWarning("the network is unusable: %s", dlerror());
        return h;
    }();
    return handle;
}

template <typename Function> Function Resolve(const char* name) {
    void* const handle = Library();
    return handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

} // namespace

// Each forwarder finds its function once; `failed` is what it answers without it.
#define ZEKO_FORWARD(result, name, failed, params, args)                                           \
    result name params {                                                                           \
        static const auto function = Resolve<decltype(&name)>(#name);                              \
        if (!function)                                                                             \
            return failed;                                                                         \
        return function args;                                                                      \
    }

extern "C" {
ZEKO_FORWARD(int, mosquitto_lib_init, MOSQ_ERR_NOT_SUPPORTED, (void), ())
ZEKO_FORWARD(struct mosquitto*, mosquitto_new, nullptr,
             (const char* id, bool clean_session, void* obj), (id, clean_session, obj))
ZEKO_FORWARD(void, mosquitto_destroy, void(), (struct mosquitto * mosq), (mosq))
ZEKO_FORWARD(int, mosquitto_int_option, MOSQ_ERR_NOT_SUPPORTED,
             (struct mosquitto * mosq, enum mosq_opt_t option, int value), (mosq, option, value))
ZEKO_FORWARD(void, mosquitto_connect_callback_set, void(),
             (struct mosquitto * mosq, void (*on_connect)(struct mosquitto*, void*, int)),
             (mosq, on_connect))
ZEKO_FORWARD(void, mosquitto_disconnect_callback_set, void(),
             (struct mosquitto * mosq, void (*on_disconnect)(struct mosquitto*, void*, int)),
             (mosq, on_disconnect))
ZEKO_FORWARD(void, mosquitto_message_callback_set, void(),
             (struct mosquitto * mosq,
              void (*on_message)(struct mosquitto*, void*, const struct mosquitto_message*)),
             (mosq, on_message))
ZEKO_FORWARD(void, mosquitto_publish_callback_set, void(),
             (struct mosquitto * mosq, void (*on_publish)(struct mosquitto*, void*, int)),
             (mosq, on_publish))
ZEKO_FORWARD(void, mosquitto_subscribe_callback_set, void(),
             (struct mosquitto * mosq,
              void (*on_subscribe)(struct mosquitto*, void*, int, int, const int*)),
             (mosq, on_subscribe))
ZEKO_FORWARD(int, mosquitto_username_pw_set, MOSQ_ERR_NOT_SUPPORTED,
             (struct mosquitto * mosq, const char* username, const char* password),
             (mosq, username, password))
ZEKO_FORWARD(int, mosquitto_will_set, MOSQ_ERR_NOT_SUPPORTED,
             (struct mosquitto * mosq, const char* topic, int payloadlen, const void* payload,
              int qos, bool retain),
             (mosq, topic, payloadlen, payload, qos, retain))
ZEKO_FORWARD(int, mosquitto_will_clear, MOSQ_ERR_NOT_SUPPORTED, (struct mosquitto * mosq), (mosq))
ZEKO_FORWARD(int, mosquitto_connect_async, MOSQ_ERR_NOT_SUPPORTED,
             (struct mosquitto * mosq, const char* host, int port, int keepalive),
             (mosq, host, port, keepalive))
ZEKO_FORWARD(int, mosquitto_disconnect, MOSQ_ERR_NOT_SUPPORTED, (struct mosquitto * mosq), (mosq))
ZEKO_FORWARD(int, mosquitto_socket, -1, (struct mosquitto * mosq), (mosq))
ZEKO_FORWARD(bool, mosquitto_want_write, false, (struct mosquitto * mosq), (mosq))
ZEKO_FORWARD(int, mosquitto_loop_read, MOSQ_ERR_NO_CONN, (struct mosquitto * mosq, int max_packets),
             (mosq, max_packets))
ZEKO_FORWARD(int, mosquitto_loop_write, MOSQ_ERR_NO_CONN,
             (struct mosquitto * mosq, int max_packets), (mosq, max_packets))
ZEKO_FORWARD(int, mosquitto_loop_misc, MOSQ_ERR_NO_CONN, (struct mosquitto * mosq), (mosq))
ZEKO_FORWARD(int, mosquitto_publish, MOSQ_ERR_NOT_SUPPORTED,
             (struct mosquitto * mosq, int* mid, const char* topic, int payloadlen,
              const void* payload, int qos, bool retain),
             (mosq, mid, topic, payloadlen, payload, qos, retain))
ZEKO_FORWARD(int, mosquitto_subscribe, MOSQ_ERR_NOT_SUPPORTED,
             (struct mosquitto * mosq, int* mid, const char* sub, int qos), (mosq, mid, sub, qos))
ZEKO_FORWARD(int, mosquitto_unsubscribe, MOSQ_ERR_NOT_SUPPORTED,
             (struct mosquitto * mosq, int* mid, const char* sub), (mosq, mid, sub))
}
