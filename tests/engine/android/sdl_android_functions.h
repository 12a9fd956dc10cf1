// SDL declares these two only when it is built for Android. Compiling the JNI bridge on a desktop
// (for its tests in a desktop JVM) needs the declarations; the tests define the functions.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
/// The calling thread's JNIEnv*, attaching the thread to the Java VM when it is not yet.
void* SDL_AndroidGetJNIEnv(void);
/// A local reference to the running activity (the caller deletes it).
void* SDL_AndroidGetActivity(void);
#ifdef __cplusplus
}
#endif
