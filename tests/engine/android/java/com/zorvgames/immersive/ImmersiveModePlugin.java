package com.zorvgames.immersive;

import java.util.ArrayList;
import java.util.List;
import org.libsdl.app.SDLActivity;

/** A desktop stand-in for the immersive-mode plug-in: records each call with the thread it ran on. */
public final class ImmersiveModePlugin {
    private static final ImmersiveModePlugin INSTANCE = new ImmersiveModePlugin();
    public static final List<String> calls = new ArrayList<>();

    private ImmersiveModePlugin() {}

    public static ImmersiveModePlugin instance() {
        return INSTANCE;
    }

    private static synchronized void record(String call, SDLActivity activity) {
        calls.add(call + (activity != null ? "" : " without an activity") + " on " + Thread.currentThread().getName());
    }

    public void EnableImmersiveMode(SDLActivity activity) {
        record("EnableImmersiveMode", activity);
    }

    public static void ImmersiveModeFromCache(SDLActivity activity) {
        record("ImmersiveModeFromCache", activity);
    }

    public static void EnableAppPin(SDLActivity activity) {
        record("EnableAppPin", activity);
    }

    public static void DisableAppPin(SDLActivity activity) {
        record("DisableAppPin", activity);
    }
}
