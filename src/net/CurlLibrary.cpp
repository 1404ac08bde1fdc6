// The libcurl functions the program calls, each forwarding to libcurl loaded at its first use.
//
// libcurl and the TLS, Kerberos and LDAP libraries it depends on add a few megabytes and a
// good part of the start-up time when the program links them; most runs never go online. So
// the program does not link libcurl: these definitions stand in for its functions and load it
// with dlopen when one of them is first called. When it cannot be loaded, each function fails
// as libcurl itself does when it cannot start (no handle, CURLE_FAILED_INIT).

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>

namespace {

struct Api
{
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_global_cleanup) global_cleanup = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_setopt) multi_setopt = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wait) multi_wait = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_strerror) multi_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;

    bool loaded = false;
};

template <typename F> bool resolve(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

Api load()
{
    Api api;
    void* library = dlopen(KV_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return api;
    api.loaded = resolve(library, "curl_global_init", api.global_init) &&
                 resolve(library, "curl_global_cleanup", api.global_cleanup) &&
                 resolve(library, "curl_easy_init", api.easy_init) &&
                 resolve(library, "curl_easy_setopt", api.easy_setopt) &&
                 resolve(library, "curl_easy_perform", api.easy_perform) &&
                 resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
                 resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
                 resolve(library, "curl_easy_reset", api.easy_reset) &&
                 resolve(library, "curl_easy_strerror", api.easy_strerror) &&
                 resolve(library, "curl_multi_init", api.multi_init) &&
                 resolve(library, "curl_multi_setopt", api.multi_setopt) &&
                 resolve(library, "curl_multi_add_handle", api.multi_add_handle) &&
                 resolve(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
                 resolve(library, "curl_multi_perform", api.multi_perform) &&
                 resolve(library, "curl_multi_poll", api.multi_poll) &&
                 resolve(library, "curl_multi_wait", api.multi_wait) &&
                 resolve(library, "curl_multi_wakeup", api.multi_wakeup) &&
                 resolve(library, "curl_multi_info_read", api.multi_info_read) &&
                 resolve(library, "curl_multi_cleanup", api.multi_cleanup) &&
                 resolve(library, "curl_multi_strerror", api.multi_strerror) &&
                 resolve(library, "curl_slist_append", api.slist_append) &&
                 resolve(library, "curl_slist_free_all", api.slist_free_all);
    return api;
}

// Loaded once, by whichever thread calls first.
const Api& api()
{
    static const Api loaded = load();
    return loaded;
}

// The one argument after the option, read as the type the option takes (curl.h numbers the
// options by that type) and passed on as such.
template <typename Call> auto forwardOption(int option, va_list args, Call call)
{
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return call(va_arg(args, long));
    if (option < CURLOPTTYPE_FUNCTIONPOINT)
        return call(va_arg(args, void*));
    if (option < CURLOPTTYPE_OFF_T)
        return call(va_arg(args, void (*)()));
    if (option < CURLOPTTYPE_BLOB)
        return call(va_arg(args, curl_off_t));
    return call(va_arg(args, void*));
}

} // namespace

// curl.h declares the option and the information as enums just before the "...": clang calls
// va_start after such a parameter non-portable. These enums are passed as int, and libcurl reads
// its own argument lists the same way.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags)
{
    return api().loaded ? api().global_init(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void)
{
    if (api().loaded)
        api().global_cleanup();
}

CURL* curl_easy_init(void)
{
    return api().loaded ? api().easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    if (!api().loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    const CURLcode rc =
        forwardOption(option, args, [&](auto value) { return api().easy_setopt(curl, option, value); });
    va_end(args);
    return rc;
}

CURLcode curl_easy_perform(CURL* curl)
{
    return api().loaded ? api().easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl)
{
    if (api().loaded)
        api().easy_cleanup(curl);
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    if (!api().loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* target = va_arg(args, void*);
    va_end(args);
    return api().easy_getinfo(curl, info, target);
}

void curl_easy_reset(CURL* curl)
{
    if (api().loaded)
        api().easy_reset(curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    return api().loaded ? api().easy_strerror(code) : "libcurl could not be loaded";
}

CURLM* curl_multi_init(void)
{
    return api().loaded ? api().multi_init() : nullptr;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...)
{
    if (!api().loaded)
        return CURLM_INTERNAL_ERROR;
    va_list args;
    va_start(args, option);
    const CURLMcode rc =
        forwardOption(option, args, [&](auto value) { return api().multi_setopt(multi, option, value); });
    va_end(args);
    return rc;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
{
    return api().loaded ? api().multi_add_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
{
    return api().loaded ? api().multi_remove_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    return api().loaded ? api().multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int* ready)
{
    return api().loaded ? api().multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wait(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int* ready)
{
    return api().loaded ? api().multi_wait(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
    return api().loaded ? api().multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    return api().loaded ? api().multi_info_read(multi, queued) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    return api().loaded ? api().multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

const char* curl_multi_strerror(CURLMcode code)
{
    return api().loaded ? api().multi_strerror(code) : "libcurl could not be loaded";
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text)
{
    return api().loaded ? api().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list)
{
    if (api().loaded)
        api().slist_free_all(list);
}

} // extern "C"
