package org.citybus.probe;

/** Members of every kind the bridge passes and returns, and one that throws. */
public final class Probe {
    public static final int ANSWER = 42;
    public static final boolean YES = true;
    public static final double HALF = 0.5;

    public static long add(long a, int b) {
        return a + b;
    }

    public static double scale(double v, float by) {
        return v * by;
    }

    public static float quarter() {
        return 0.25f;
    }

    public static boolean not(boolean v) {
        return !v;
    }

    public static String echo(String text) {
        return text;
    }

    public static int length(CharSequence text) {
        return text.length();
    }

    public static String describe(Object o) {
        return o == null ? "null" : o.getClass().getName();
    }

    public static void fail(String why) {
        throw new IllegalStateException(why);
    }

    private final StringBuilder seen = new StringBuilder();

    public Probe() {}

    public Probe(String start) {
        seen.append(start);
    }

    public Probe append(String more) {
        seen.append(more);
        return this;
    }

    public String seen() {
        return seen.toString();
    }
}
