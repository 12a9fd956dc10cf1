package org.libsdl.app;

import android.content.Intent;
import java.util.ArrayList;
import java.util.List;

/** A desktop stand-in for SDL's activity with the members the game's bridge calls on it. */
public class SDLActivity {
    /** Every intent started, in order. */
    public static final List<Intent> started = new ArrayList<>();
    private final List<Runnable> uiQueue = new ArrayList<>();
    /** The name of the thread that ran the UI queue last. */
    public static String uiThreadName = "";

    public ClassLoader getClassLoader() {
        return SDLActivity.class.getClassLoader();
    }

    public void startActivity(Intent intent) {
        started.add(intent);
    }

    public synchronized void runOnUiThread(Runnable action) {
        uiQueue.add(action);
    }

    public synchronized int pendingUiRunnables() {
        return uiQueue.size();
    }

    /** Runs the queued runnables on a thread of Java's own, as Android's UI thread would. */
    public void runUiThread() throws InterruptedException {
        final List<Runnable> due;
        synchronized (this) {
            due = new ArrayList<>(uiQueue);
            uiQueue.clear();
        }
        Thread ui = new Thread(() -> {
            uiThreadName = Thread.currentThread().getName();
            for (Runnable r : due) {
                r.run();
            }
        }, "ui-thread");
        ui.start();
        ui.join();
    }
}
