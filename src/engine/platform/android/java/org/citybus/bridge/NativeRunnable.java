package org.citybus.bridge;

/** A java.lang.Runnable that runs a C++ function of the game's bridge, once. */
public final class NativeRunnable implements Runnable {
    private final long handle;

    public NativeRunnable(long handle) {
        this.handle = handle;
    }

    @Override
    public void run() {
        nativeRun(handle);
    }

    private static native void nativeRun(long handle);
}
