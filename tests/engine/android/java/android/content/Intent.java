package android.content;

import java.util.HashMap;
import java.util.Map;

/** A desktop stand-in for Android's Intent: the members the share button uses, with Android's values. */
public class Intent {
    public static final String ACTION_SEND = "android.intent.action.SEND";
    public static final String ACTION_CHOOSER = "android.intent.action.CHOOSER";
    public static final String EXTRA_SUBJECT = "android.intent.extra.SUBJECT";
    public static final String EXTRA_TEXT = "android.intent.extra.TEXT";
    public static final String EXTRA_INTENT = "android.intent.extra.INTENT";
    public static final String EXTRA_TITLE = "android.intent.extra.TITLE";

    private String action;
    private String type;
    private final Map<String, Object> extras = new HashMap<>();

    public Intent() {}

    public Intent(String action) {
        this.action = action;
    }

    public Intent setAction(String action) {
        this.action = action;
        return this;
    }

    public Intent setType(String type) {
        this.type = type;
        return this;
    }

    /** Android's Intent takes any Serializable too; a text must not be taken as one. */
    public Intent putExtra(String name, java.io.Serializable value) {
        extras.put(name, "a Serializable, not a text");
        return this;
    }

    public Intent putExtra(String name, String value) {
        extras.put(name, value);
        return this;
    }

    public Intent putExtra(String name, CharSequence value) {
        extras.put(name, value);
        return this;
    }

    public Intent putExtra(String name, int value) {
        extras.put(name, value);
        return this;
    }

    public Intent putExtra(String name, Intent value) {
        extras.put(name, value);
        return this;
    }

    public static Intent createChooser(Intent target, CharSequence title) {
        return new Intent(ACTION_CHOOSER).putExtra(EXTRA_INTENT, target).putExtra(EXTRA_TITLE, title);
    }

    public String getAction() {
        return action;
    }

    public String getType() {
        return type;
    }

    public Object getExtra(String name) {
        return extras.get(name);
    }

    public Intent getIntentExtra(String name) {
        return (Intent) extras.get(name);
    }

    public int extraCount() {
        return extras.size();
    }
}
