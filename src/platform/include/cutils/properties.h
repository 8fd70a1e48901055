/* Host stand-in for the platform's system properties: a thread-safe in-process store. */
#ifndef ORV_PLATFORM_CUTILS_PROPERTIES_H
#define ORV_PLATFORM_CUTILS_PROPERTIES_H

#ifdef __cplusplus
extern "C" {
#endif

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

/** Copies the value of @p key, or @p default_value when it is unset (or the empty text when
 * that is NULL), NUL-terminated and cut to PROPERTY_VALUE_MAX bytes; returns its length. */
int property_get(const char* key, char* value, const char* default_value);
/** Stores @p value under @p key; returns 0, or -1 for a NULL key. */
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif

#endif /* ORV_PLATFORM_CUTILS_PROPERTIES_H */
