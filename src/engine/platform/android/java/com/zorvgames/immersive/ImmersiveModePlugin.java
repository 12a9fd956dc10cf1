package com.zorvgames.immersive;

import android.app.Activity;
import android.os.Build;
import android.view.View;

/**
 * The game's immersive-mode plug-in: hides the system bars (sticky immersive mode), puts that mode
 * back after the app regains focus, and pins or unpins the app to the screen. Call the immersive
 * methods on the activity's UI thread.
 */
public final class ImmersiveModePlugin {
    private static final ImmersiveModePlugin INSTANCE = new ImmersiveModePlugin();
    private static int cachedFlags = 0;

    private ImmersiveModePlugin() {}

    public static ImmersiveModePlugin instance() {
        return INSTANCE;
    }

    public void EnableImmersiveMode(Activity activity) {
        cachedFlags = View.SYSTEM_UI_FLAG_LAYOUT_STABLE | View.SYSTEM_UI_FLAG_LAYOUT_HIDE_NAVIGATION
                | View.SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN | View.SYSTEM_UI_FLAG_HIDE_NAVIGATION
                | View.SYSTEM_UI_FLAG_FULLSCREEN | View.SYSTEM_UI_FLAG_IMMERSIVE_STICKY;
        apply(activity);
    }

    /** Applies the mode last enabled again (the system drops it when another app comes forward). */
    public static void ImmersiveModeFromCache(Activity activity) {
        if (cachedFlags != 0) {
            apply(activity);
        }
    }

    public static void EnableAppPin(Activity activity) {
        if (Build.VERSION.SDK_INT >= Build.VERSION_CODES.LOLLIPOP) {
            activity.startLockTask();
        }
    }

    public static void DisableAppPin(Activity activity) {
        if (Build.VERSION.SDK_INT >= Build.VERSION_CODES.LOLLIPOP) {
            activity.stopLockTask();
        }
    }

    private static void apply(Activity activity) {
        activity.getWindow().getDecorView().setSystemUiVisibility(cachedFlags);
    }
}
